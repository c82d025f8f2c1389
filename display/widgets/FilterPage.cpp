/*
 * Edits one filter per channel in a table whose cells are live controls. ChannelAdded fills a row
 * from the channel's settings and connects its controls; from then on a change marks the row as
 * touched. Filter reads a touched row back from its controls and returns the original settings for
 * an untouched one, and both Problem and Write build on it. Rows of the table and entries of
 * m_rows share one index, so they must be added and removed together.
 */
#include "FilterPage.h"

#include "ChannelFilter.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The kinds in the order the list shows them.
const FilterKind Kinds[] = {FilterKind::None, FilterKind::LowPass, FilterKind::HighPass, FilterKind::BandStop,
                            FilterKind::MovingAverage};

QString kindText(FilterKind kind)
{
    switch (kind) {
    case FilterKind::None:
        return QStringLiteral("None");
    case FilterKind::LowPass:
        return QStringLiteral("Low-pass");
    case FilterKind::HighPass:
        return QStringLiteral("High-pass");
    case FilterKind::BandStop:
        return QStringLiteral("Band-stop (mains)");
    case FilterKind::MovingAverage:
        return QStringLiteral("Moving average");
    }
    return {};
}

QDoubleSpinBox *hzBox(double value)
{
    // Made without a parent; the table takes ownership once the box is set as a cell widget.
    auto *b = new QDoubleSpinBox;
    b->setRange(0, 1e7);
    b->setDecimals(3);
    b->setSuffix(QStringLiteral(" Hz"));
    b->setValue(value);
    return b;
}

} // namespace

// One channel's controls and the settings it came with. The table owns the controls; the row only
// points to them.
struct FilterPage::Row {
    FilterSettings start;
    bool touched = false;
    QComboBox *kind = nullptr;
    QDoubleSpinBox *cutoff = nullptr;
    QComboBox *mains = nullptr;
    QSpinBox *harmonics = nullptr;
    QSpinBox *length = nullptr;
    QDoubleSpinBox *rate = nullptr;
};

// A rate that is negative or NaN fails the comparison and is stored as 0, which stands for "not
// measured" in the rest of the page.
FilterPage::FilterPage(double measuredRate, QWidget *parent)
    : PlotEditorPage(parent), m_measured(measuredRate > 0 ? measuredRate : 0)
{
    setObjectName(QStringLiteral("Filters"));
    m_table = new QTableWidget(0, Columns, this);
    m_table->setObjectName(QStringLiteral("FilterTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Filter"), QStringLiteral("Cut-off"),
                                        QStringLiteral("Mains"), QStringLiteral("Harmonics"),
                                        QStringLiteral("Points"), QStringLiteral("Packet rate")});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    auto *note = new QLabel(m_measured > 0
                                ? QStringLiteral("Cut-offs are designed for the measured packet rate, %1 packets/s.")
                                      .arg(m_measured, 0, 'f', 3)
                                : QStringLiteral("No packet rate is measured: enter it in the filter's row."),
                            this);
    note->setObjectName(QStringLiteral("RateNote"));
    note->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(note);
}

// Defined here because destroying m_rows needs the complete Row, which the header only declares.
FilterPage::~FilterPage() = default;

void FilterPage::ChannelAdded(const PlotSettings::Channel &ch)
{
    const int row = m_table->rowCount();
    auto r = std::make_unique<Row>();
    r->start = ch.filter;
    r->kind = new QComboBox;
    // Each entry carries its kind as item data, and reading goes by that data, so the order of the
    // list can change without changing what a choice means.
    for (FilterKind k : Kinds)
        r->kind->addItem(kindText(k), int(k));
    r->kind->setCurrentIndex(r->kind->findData(int(ch.filter.kind)));
    r->cutoff = hzBox(ch.filter.cutoffHz > 0 ? ch.filter.cutoffHz : 10);
    // Raised from 0 to the smallest step the box can show, so a cut-off of 0 cannot be entered. A
    // stored 0.0002 rounds to 0.000 and then becomes 0.001.
    r->cutoff->setMinimum(0.001);
    r->mains = new QComboBox;
    r->mains->addItem(QStringLiteral("50 Hz"), 50);
    r->mains->addItem(QStringLiteral("60 Hz"), 60);
    // A value other than 60 shows as 50 Hz, but the stored one is still returned while the row is
    // untouched.
    r->mains->setCurrentIndex(ch.filter.mainsHz == 60 ? 1 : 0);
    r->harmonics = new QSpinBox;
    r->harmonics->setRange(1, ChannelFilter::MaxHarmonics);
    r->harmonics->setValue(std::clamp(ch.filter.harmonics, 1, ChannelFilter::MaxHarmonics));
    r->harmonics->setToolTip(QStringLiteral("The highest harmonic removed; those at or above half the packet "
                                            "rate are left out"));
    r->length = new QSpinBox;
    r->length->setRange(1, ChannelFilter::MaxLength);
    r->length->setValue(std::clamp(ch.filter.length, 1, ChannelFilter::MaxLength));
    // A filter set before keeps the rate it was designed for.
    const bool own = ch.filter.kind != FilterKind::None && ch.filter.rateHz > 0;
    r->rate = hzBox(own ? ch.filter.rateHz : m_measured);
    // Shown in place of the number while the box is at its minimum, 0, which is where it starts
    // when there is neither a kept nor a measured rate.
    r->rate->setSpecialValueText(QStringLiteral("enter the rate"));
    r->rate->setToolTip(m_measured > 0 ? QStringLiteral("Measured: %1 packets/s").arg(m_measured, 0, 'f', 3)
                                       : QStringLiteral("No packet rate is measured: enter the rate"));

    m_table->insertRow(row);
    m_table->setVerticalHeaderItem(row, new QTableWidgetItem(ch.title));
    // Must follow the order of the Column enum, since Control looks a control up by its column
    // number.
    QWidget *const controls[] = {r->kind, r->cutoff, r->mains, r->harmonics, r->length, r->rate};
    for (int c = 0; c < Columns; ++c)
        m_table->setCellWidget(row, c, controls[c]);
    enable(*r);

    // The lambdas may keep this pointer because the Row lives on the heap: growing m_rows or
    // erasing another row moves the unique_ptr, not the Row. Connecting comes after the controls
    // are filled, so the starting values do not mark the row as touched.
    Row *raw = r.get();
    const auto touch = [this, raw] { changed(*raw); };
    connect(r->kind, &QComboBox::currentIndexChanged, this, touch);
    connect(r->cutoff, &QDoubleSpinBox::valueChanged, this, touch);
    connect(r->mains, &QComboBox::currentIndexChanged, this, touch);
    connect(r->harmonics, &QSpinBox::valueChanged, this, touch);
    connect(r->length, &QSpinBox::valueChanged, this, touch);
    // Does not go through changed(), which would put the measured rate back over the one the user
    // has just typed.
    connect(r->rate, &QDoubleSpinBox::valueChanged, this, [raw] { raw->touched = true; });
    m_rows.push_back(std::move(r));
}

void FilterPage::ChannelRemoved(int row)
{
    if (row < 0 || row >= RowCount())
        return;
    m_table->removeRow(row); // and its controls
    m_rows.erase(m_rows.begin() + row);
}

void FilterPage::TitleChanged(int row, const QString &title)
{
    if (QTableWidgetItem *item = m_table->verticalHeaderItem(row))
        item->setText(title);
}

QWidget *FilterPage::Control(int row, Column column) const
{
    return m_table->cellWidget(row, column);
}

// Leaves usable only the controls that the chosen kind needs. The moving average has its length in
// points, so its rate box is off.
void FilterPage::enable(const Row &r)
{
    const auto kind = FilterKind(r.kind->currentData().toInt());
    r.cutoff->setEnabled(kind == FilterKind::LowPass || kind == FilterKind::HighPass);
    r.mains->setEnabled(kind == FilterKind::BandStop);
    r.harmonics->setEnabled(kind == FilterKind::BandStop);
    r.length->setEnabled(kind == FilterKind::MovingAverage);
    r.rate->setEnabled(kind != FilterKind::None && kind != FilterKind::MovingAverage);
}

void FilterPage::changed(Row &r)
{
    r.touched = true;
    // A filter set or changed now is designed for the rate measured now.
    if (m_measured > 0) {
        const QSignalBlocker quiet(r.rate);
        // Replaces a kept or typed rate. With 1000 measured, changing the cut-off of a filter
        // designed for 500 sets its rate to 1000; with nothing measured the box keeps its value.
        r.rate->setValue(m_measured);
    }
    enable(r);
}

FilterSettings FilterPage::Filter(int row) const
{
    const Row &r = *m_rows[std::size_t(row)];
    // Returning the original avoids the boxes' rounding: a cut-off of 12.34567 Hz would come back
    // as 12.346. The row index is not checked here, so callers must pass a valid one.
    if (!r.touched)
        return r.start;
    FilterSettings f;
    f.kind = FilterKind(r.kind->currentData().toInt());
    switch (f.kind) {
    case FilterKind::None:
        return {};
    case FilterKind::LowPass:
    case FilterKind::HighPass:
        f.cutoffHz = r.cutoff->value();
        break;
    case FilterKind::BandStop:
        f.mainsHz = r.mains->currentData().toInt();
        f.harmonics = r.harmonics->value();
        break;
    case FilterKind::MovingAverage:
        f.length = r.length->value();
        break;
    }
    // Reached by each kind but None, so a moving average also carries the rate in its disabled
    // box.
    f.rateHz = r.rate->value();
    return f;
}

// Reports the first row whose filter cannot be made and moves the focus to the control to correct:
// the rate box if the rate is missing, otherwise the kind. An empty string means that no row has a
// problem.
QString FilterPage::Problem()
{
    for (int row = 0; row < RowCount(); ++row)
        if (const QString bad = PlotSettings::FilterProblemText(Filter(row)); !bad.isEmpty()) {
            const Row &r = *m_rows[std::size_t(row)];
            const bool noRate = ChannelFilter::Check(Filter(row)) == FilterProblem::NoRate;
            (noRate ? static_cast<QWidget *>(r.rate) : r.kind)->setFocus();
            const QTableWidgetItem *head = m_table->verticalHeaderItem(row);
            return QStringLiteral("%1: %2").arg(head ? head->text() : QString::number(row + 1), bad);
        }
    return {};
}

void FilterPage::Write(int row, PlotSettings::Channel &channel) const
{
    if (row >= 0 && row < RowCount())
        channel.filter = Filter(row);
}
