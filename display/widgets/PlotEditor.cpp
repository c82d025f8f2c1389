/*
 * Builds a modal dialog over a copy of a plot's settings and hands back an edited copy; nothing
 * here touches the plot. The channel table, m_rows and each page in m_channelPages hold one entry
 * per channel under the same row number, so rows are added and removed in all of them together. A
 * title edited on a page goes through the table, which passes it on to the pages. On OK, accept
 * asks the pages for problems; Settings reads the table, lets the pages write their values and
 * adds the axes.
 */
#include "PlotEditor.h"

#include "ChannelUnitsPage.h"
#include "ContrastColor.h"
#include "PlotEditorPage.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Keeps the colour itself under Qt::UserRole, where rowChannel and pickColor read it back;
// background and text only show it. Without the editable flag a double-click opens the colour
// dialog and not a text editor in the cell.
void showColor(QTableWidgetItem *item, QColor color)
{
    item->setBackground(color);
    item->setData(Qt::UserRole, color);
    item->setText(color.name());
    item->setForeground(TextColorOn(color));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

} // namespace

PlotEditor::PlotEditor(const PlotSettings &settings, QWidget *parent) : QDialog(parent), m_start(settings)
{
    setWindowTitle(QStringLiteral("Properties"));
    setModal(true);

    m_table = new QTableWidget(0, 3, this);
    m_table->setObjectName(QStringLiteral("Channels"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Title"), QStringLiteral("Color"), QStringLiteral("Shown")});
    m_table->horizontalHeader()->setSectionResizeMode(Title, QHeaderView::Stretch);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Filled before itemChanged is connected and before any page exists; AddPage later hands the
    // rows to each page.
    for (const auto &c : settings.channels)
        addRow(c);
    // At least the eight channel rows in view without scrolling, however tall
    // the style draws a row.
    const int rows = std::max(8, m_table->rowCount());
    m_table->setMinimumHeight(m_table->horizontalHeader()->sizeHint().height()
                              + rows * m_table->verticalHeader()->defaultSectionSize()
                              + 2 * m_table->frameWidth());
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == Color)
            pickColor(row);
    });
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() == Title)
            for (PlotEditorPage *page : m_channelPages)
                page->TitleChanged(item->row(), item->text());
    });

    auto *add = new QPushButton(QStringLiteral("Add"), this);
    auto *remove = new QPushButton(QStringLiteral("Remove"), this);
    auto *color = new QPushButton(QStringLiteral("Color..."), this);
    connect(add, &QPushButton::clicked, this, &PlotEditor::AddChannel);
    connect(remove, &QPushButton::clicked, this, &PlotEditor::RemoveSelectedChannel);
    connect(color, &QPushButton::clicked, this, [this] {
        if (m_table->currentRow() >= 0)
            pickColor(m_table->currentRow());
    });
    auto *channelButtons = new QHBoxLayout;
    channelButtons->addWidget(add);
    channelButtons->addWidget(remove);
    channelButtons->addWidget(color);
    channelButtons->addStretch();

    auto *channels = new QGroupBox(QStringLiteral("Channels"), this);
    auto *channelsLayout = new QVBoxLayout(channels);
    channelsLayout->addWidget(m_table);
    channelsLayout->addLayout(channelButtons);

    auto *axes = new QHBoxLayout;
    axes->addWidget(axisBox(QStringLiteral("X-Axis 1"), settings.x, m_x));
    axes->addWidget(axisBox(QStringLiteral("Y-Axis 1"), settings.y, m_y));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *general = new QWidget(this);
    general->setObjectName(QStringLiteral("General"));
    auto *generalLayout = new QVBoxLayout(general);
    generalLayout->setContentsMargins(0, 0, 0, 0);
    generalLayout->addWidget(channels);
    generalLayout->addLayout(axes);
    m_pages = new QTabWidget(this);
    m_pages->addTab(general, QStringLiteral("General"));

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("Problem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #c00000"));
    m_problem->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    // A view of another plot's channels edits its axes only; the channels are
    // edited where they belong.
    m_withChannels = settings.withChannels;
    // The table is built and filled in either case and merely hidden, so code that reads it needs
    // no null check. m_withChannels has to be set before AddPage, which goes by it.
    channels->setVisible(m_withChannels);
    m_pages->tabBar()->setVisible(m_withChannels);
    if (m_withChannels)
        AddPage(new ChannelUnitsPage, QStringLiteral("Units"));
    resize(500, m_withChannels ? 520 : 190);
}

// Takes ownership of page: it becomes a child of the dialog, or is deleted at once when channels
// are not edited, so the caller must not use the pointer after that.
void PlotEditor::AddPage(PlotEditorPage *page, const QString &title)
{
    if (!m_withChannels) {
        delete page;
        return;
    }
    page->setParent(this);
    // Goes through rowChannel so that a page added late gets titles, colours and ticks as they
    // stand in the table now, not as they came.
    for (int row = 0; row < m_table->rowCount(); ++row)
        page->ChannelAdded(rowChannel(row));
    // The text comparison ends the echo: a page's edit sets the item, itemChanged calls
    // TitleChanged on the pages, and a page that signals the same title again changes nothing.
    connect(page, &PlotEditorPage::TitleEdited, this, [this](int row, const QString &text) {
        if (QTableWidgetItem *item = m_table->item(row, Title); item && item->text() != text)
            item->setText(text); // and every page hears it
    });
    m_channelPages.push_back(page);
    m_pages->addTab(page, title);
}

// Null for an unknown title and for "General" as well, since that tab is a plain QWidget and the
// cast fails.
PlotEditorPage *PlotEditor::Page(const QString &title) const
{
    for (int i = 0; i < m_pages->count(); ++i)
        if (m_pages->tabText(i) == title)
            return qobject_cast<PlotEditorPage *>(m_pages->widget(i));
    return nullptr;
}

QString PlotEditor::Problem() const
{
    return m_problem->text();
}

void PlotEditor::accept()
{
    for (PlotEditorPage *page : m_channelPages)
        if (const QString problem = page->Problem(); !problem.isEmpty()) {
            m_problem->setText(problem);
            m_problem->show();
            m_pages->setCurrentWidget(page);
            return;
        }
    m_problem->clear();
    m_problem->hide();
    QDialog::accept();
}

// Fills c with the three controls for Settings to read. Both axes use the same object names
// inside, so a lookup by name has to start from the box, which is named by its title.
QWidget *PlotEditor::axisBox(const QString &title, const PlotSettings::Axis &axis, AxisControls &c)
{
    auto *box = new QGroupBox(title, this);
    box->setObjectName(title);
    auto *form = new QFormLayout(box);
    c.min = new QDoubleSpinBox(box);
    c.min->setObjectName(QStringLiteral("Min"));
    c.min->setRange(-1e15, 1e15);
    // Set before the value, which the spin box rounds to its decimals: with Qt's default of two,
    // 0.0005 would become 0.
    c.min->setDecimals(6);
    c.min->setValue(axis.min);
    c.span = new QDoubleSpinBox(box);
    c.span->setObjectName(QStringLiteral("Span"));
    // The lower limit keeps the span above zero: an axis that comes with span 0 shows and returns
    // 0.000001.
    c.span->setRange(1e-6, 1e15);
    c.span->setDecimals(6);
    c.span->setValue(axis.span);
    c.tracking = new QCheckBox(QStringLiteral("Tracking"), box);
    c.tracking->setObjectName(QStringLiteral("Tracking"));
    c.tracking->setChecked(axis.tracking);
    form->addRow(QStringLiteral("Min"), c.min);
    form->addRow(QStringLiteral("Span"), c.span);
    form->addRow(c.tracking);
    return box;
}

void PlotEditor::addRow(const PlotSettings::Channel &c)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_table->setItem(row, Title, new QTableWidgetItem(c.title));
    auto *color = new QTableWidgetItem;
    showColor(color, c.color);
    m_table->setItem(row, Color, color);
    auto *shown = new QTableWidgetItem;
    shown->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    shown->setCheckState(c.shown ? Qt::Checked : Qt::Unchecked);
    m_table->setItem(row, Shown, shown);
    // Must stay in step with the table: row n of both is the same channel. It keeps the fields
    // that have no column, such as source.
    m_rows.push_back(c);
    for (PlotEditorPage *page : m_channelPages)
        page->ChannelAdded(c);
}

// Lays the three columns over the channel as it came. row must be valid; neither m_rows nor the
// items are checked.
PlotSettings::Channel PlotEditor::rowChannel(int row) const
{
    PlotSettings::Channel c = m_rows[std::size_t(row)];
    c.title = m_table->item(row, Title)->text();
    c.color = m_table->item(row, Color)->data(Qt::UserRole).value<QColor>();
    c.shown = m_table->item(row, Shown)->checkState() == Qt::Checked;
    return c;
}

void PlotEditor::pickColor(int row)
{
    QTableWidgetItem *item = m_table->item(row, Color);
    const QColor c = QColorDialog::getColor(item->data(Qt::UserRole).value<QColor>(), this);
    if (c.isValid())
        showColor(item, c);
}

void PlotEditor::AddChannel()
{
    PlotSettings::Channel c;
    c.title = QStringLiteral("Channel %1").arg(m_table->rowCount() + 1);
    c.color = QColor(128, 128, 128);
    addRow(c);
    m_table->setCurrentCell(m_table->rowCount() - 1, 0);
}

void PlotEditor::RemoveSelectedChannel()
{
    const int row = m_table->currentRow();
    if (row < 0)
        return;
    m_table->removeRow(row);
    // The same row number goes to the table, m_rows and the pages; skipping one would shift later
    // channels' values onto their neighbours.
    m_rows.erase(m_rows.begin() + row);
    for (PlotEditorPage *page : m_channelPages)
        page->ChannelRemoved(row);
}

PlotSettings PlotEditor::Settings() const
{
    // What the editor has no control for stays as it came.
    PlotSettings s = m_start;
    // Without channel editing the loop does not run and the list goes back empty.
    s.channels.clear();
    for (int row = 0; m_withChannels && row < m_table->rowCount(); ++row) {
        // Pages are indexed by table row, so they write before the partition below can move a
        // channel.
        PlotSettings::Channel c = rowChannel(row);
        for (PlotEditorPage *page : m_channelPages)
            page->Write(row, c);
        s.channels.push_back(c);
    }
    // Kept channels first in their order, then the added ones, as the plot applies them.
    std::stable_partition(s.channels.begin(), s.channels.end(),
                          [](const PlotSettings::Channel &c) { return c.source >= 0; });
    s.x = {m_x.min->value(), m_x.span->value(), m_x.tracking->isChecked()};
    s.y = {m_y.min->value(), m_y.span->value(), m_y.tracking->isChecked()};
    return s;
}
