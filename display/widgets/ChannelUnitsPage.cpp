/*
 * Keeps one table row per channel and turns the typed cells into channel units. Rows are appended
 * and removed along with the channels, so a row number stands for a channel's place. A typed name
 * is announced at once through TitleEdited, while gain, offset and unit stay plain text until
 * Problem() or Write() parses them through read().
 */
#include "ChannelUnitsPage.h"

#include <QHeaderView>
#include <QLocale>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace {

// The shortest text that reads back as the same number.
QString numberText(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

} // namespace

ChannelUnitsPage::ChannelUnitsPage(QWidget *parent) : PlotEditorPage(parent)
{
    setObjectName(QStringLiteral("Units"));
    m_table = new QTableWidget(0, Columns, this);
    m_table->setObjectName(QStringLiteral("UnitTable"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Gain"), QStringLiteral("Offset"), QStringLiteral("Unit")});
    m_table->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // itemChanged also fires when code sets a cell, so without the flag a title set by
        // ChannelAdded() or TitleChanged() would go out again as a user's edit.
        if (item->column() == Name && !m_renaming)
            emit TitleEdited(item->row(), item->text());
    });
    auto *note = new QLabel(QStringLiteral("Shown value = gain × volts + offset. The store files and the "
                                           "history keep volts."),
                            this);
    note->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(note);
}

void ChannelUnitsPage::ChannelAdded(const PlotSettings::Channel &c)
{
    const int row = m_table->rowCount();
    m_renaming = true;
    m_table->insertRow(row);
    m_table->setItem(row, Name, new QTableWidgetItem(c.title));
    m_table->setItem(row, Gain, new QTableWidgetItem(numberText(c.unit.gain)));
    m_table->setItem(row, Offset, new QTableWidgetItem(numberText(c.unit.offset)));
    m_table->setItem(row, Unit, new QTableWidgetItem(c.unit.symbol));
    m_renaming = false;
}

// The rows below move up by one, so row numbers taken before this call no longer fit them.
void ChannelUnitsPage::ChannelRemoved(int row)
{
    m_table->removeRow(row);
}

void ChannelUnitsPage::TitleChanged(int row, const QString &title)
{
    QTableWidgetItem *item = m_table->item(row, Name);
    // A title the cell already shows, such as one typed here and handed back, needs no change.
    if (!item || item->text() == title)
        return;
    m_renaming = true;
    item->setText(title);
    m_renaming = false;
}

bool ChannelUnitsPage::read(int row, ChannelUnit &unit, int &badColumn) const
{
    unit.symbol = m_table->item(row, Unit)->text().trimmed();
    for (auto [column, value] : {std::pair{int(Gain), &unit.gain}, std::pair{int(Offset), &unit.offset}}) {
        bool ok = false;
        *value = m_table->item(row, column)->text().trimmed().toDouble(&ok);
        if (!ok) {
            badColumn = column;
            return false;
        }
    }
    return true;
}

// Goes from the top row down and stops at the first problem, making its cell the current one so
// the user lands on what the message is about.
QString ChannelUnitsPage::Problem()
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QString name = m_table->item(row, Name)->text();
        ChannelUnit unit;
        int column = Gain;
        QString problem;
        if (!read(row, unit, column))
            problem = QStringLiteral("%1: the %2 \"%3\" is not a number")
                          .arg(name, column == Gain ? QStringLiteral("gain") : QStringLiteral("offset"),
                               m_table->item(row, column)->text());
        else if (problem = PlotSettings::UnitProblem(unit); !problem.isEmpty()) {
            column = std::isfinite(unit.gain) && unit.gain != 0 ? Offset : Gain;
            problem = QStringLiteral("%1: %2").arg(name, problem);
        }
        if (!problem.isEmpty()) {
            m_table->setCurrentCell(row, column);
            return problem;
        }
    }
    return {};
}

void ChannelUnitsPage::Write(int row, PlotSettings::Channel &c) const
{
    int column = Gain;
    ChannelUnit unit;
    // Parsing into a local unit keeps a good gain beside a bad offset from reaching the channel
    // half done. Only parsing is tested here, and a gain of 0 would be written, so Problem() has
    // to come back empty first.
    if (read(row, unit, column))
        c.unit = unit;
}
