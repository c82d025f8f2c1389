/*
 * Measures a chart's channels over an x range and shows the figures as a table, with a timer that
 * runs while the window is shown. Refresh does the whole pass: it settles the range from the axis
 * limits, the choice and the cursors, lets m_table measure it, then copies headers, cells and link
 * figures to the widgets. CopyTable takes its text from m_table, so it gives what the last Refresh
 * measured. The model and the cursors are borrowed and have to outlive their use here.
 */
#include "StatisticsWindow.h"

#include "CursorPairInput.h"
#include "PlotModel.h"
#include "ReadoutText.h"
#include "TableCells.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

StatisticsWindow::StatisticsWindow(PlotModel &model, QWidget *parent)
    : QWidget(parent, Qt::Tool), m_model(model)
{
    setWindowTitle(QStringLiteral("Statistics"));
    m_link = new ReadoutText(this);
    m_link->hide();
    m_range = new ReadoutText(this);
    m_view = new QTableWidget(0, StatisticsTable::Columns, this);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    auto *copy = new QPushButton(QStringLiteral("Copy"), this);
    connect(copy, &QPushButton::clicked, this, &StatisticsWindow::CopyTable);
    m_choice = new QComboBox(this);
    m_choice->setObjectName(QStringLiteral("Range"));
    // The entries stand in the order of StatisticsRange::Choice, as Refresh and SetRangeChoice
    // cast between the index and the enum.
    m_choice->addItem(QStringLiteral("The view"));
    m_choice->addItem(QStringLiteral("Between cursors A and B"));
    connect(m_choice, &QComboBox::currentIndexChanged, this, [this] {
        // A hidden window skips the measuring, as showEvent refreshes before anything is seen.
        if (isVisible())
            Refresh();
    });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_choice);
    buttons->addWidget(m_range, 1);
    buttons->addWidget(copy);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_link);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
    resize(820, 330);

    // Five refreshes a second: each one lays out and draws every changed cell.
    m_timer.setInterval(200);
    connect(&m_timer, &QTimer::timeout, this, &StatisticsWindow::Refresh);
}

void StatisticsWindow::SetLinkFigures(std::function<LinkFigures()> figures)
{
    m_figures = std::move(figures);
    // An empty function hides the line again, and Refresh then leaves it alone.
    m_link->setVisible(bool(m_figures));
}

void StatisticsWindow::Refresh()
{
    const PlotAxis &x = m_model.XAxis();
    const auto choice = StatisticsRange::Choice(m_choice->currentIndex());
    // The view's ends as the points' x, on a time axis too.
    const StatisticsRange r = StatisticsRange::Of(choice, m_model.PlottedX(x.Min()), m_model.PlottedX(x.Max()),
                                                  m_cursors ? m_cursors->Pair() : CursorPair{});
    m_table.Measure(m_model, r.lo, r.hi);
    // Shown in the axis's units: seconds on a time axis.
    const QString range = QStringLiteral("%1 to %2%3")
                              .arg(m_model.AxisX(r.lo), 0, 'g', 10)
                              .arg(m_model.AxisX(r.hi), 0, 'g', 10)
                              .arg(m_model.TimeAxis() ? QStringLiteral(" s") : QString());
    // betweenCursors tells which range was really used, choice which one was asked for. They
    // differ when the cursors are off and the view stands in.
    if (r.betweenCursors)
        m_range->SetText(QStringLiteral("X range %1 (between the cursors)").arg(range));
    else if (choice == StatisticsRange::Choice::BetweenCursors)
        m_range->SetText(QStringLiteral("X range %1 (the view: Cursors A/B are off)").arg(range));
    else
        m_range->SetText(QStringLiteral("X range %1").arg(range));

    // Columns are fitted to their contents only when a header changes (a new
    // unit) or a row comes or goes: fitting on every refresh measures every cell.
    bool refit = m_view->rowCount() != m_table.RowCount();
    // The rows have to exist before ShowTableCells puts items into them; the count is compared
    // above first, or the change would go unnoticed.
    m_view->setRowCount(m_table.RowCount());
    for (int c = 0; c < StatisticsTable::Columns; ++c) {
        const QString h = m_table.Header(c);
        QTableWidgetItem *item = m_view->horizontalHeaderItem(c);
        if (!item)
            m_view->setHorizontalHeaderItem(c, item = new QTableWidgetItem);
        if (item->text() != h) {
            item->setText(h);
            refit = true;
        }
    }
    // The call stands left of the || so that it runs even when refit is already true; the other
    // way round a changed header would leave the cells stale.
    refit = ShowTableCells(*m_view, m_table) || refit;
    if (refit)
        m_view->resizeColumnsToContents();

    if (m_figures) {
        const LinkFigures f = m_figures();
        m_link->SetText(QStringLiteral("Packets per second: %1    Bit rate: %2 bit/s (%3 bits a byte)    "
                                       "Good: %4    Discard: %5")
                            .arg(f.packetsPerSecond, 0, 'f', 1)
                            .arg(f.BitRate(), 0, 'f', 0)
                            .arg(f.bitsPerByte, 0, 'g', 3)
                            .arg(f.good)
                            .arg(f.discard));
    }
}

void StatisticsWindow::SetRangeChoice(StatisticsRange::Choice choice)
{
    m_choice->setCurrentIndex(int(choice));
}

void StatisticsWindow::CopyTable()
{
    QGuiApplication::clipboard()->setText(m_table.Text());
}

void StatisticsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Fills the table at once, as the timer's first tick comes 200 ms later.
    Refresh();
    m_timer.start();
}

void StatisticsWindow::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}
