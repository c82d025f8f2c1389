/*
 * Shows live spectra of a chart's channels: while the window is visible a timer calls Update,
 * which packs the latest points of the ticked channels into a job for the worker. A finished
 * result comes back to received, joins the history and is averaged and drawn by showResult. The
 * history depends on the number of points and the channels, so changing those starts it anew; rate
 * and scale merely change how it is shown. Lists with an entry per channel are indexed by the
 * model's channel number.
 */
#include "SpectrumWindow.h"

#include "CursorBox.h"
#include "PlotModel.h"
#include "ReadoutText.h"
#include "SpectrumView.h"
#include "UnitFormat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace {

QString inUnit(double v, const QString &symbol, const QString &suffix)
{
    return UnitFormat::Readable(v, symbol) + (std::isfinite(v) ? suffix : QString());
}

} // namespace

SpectrumWindow::SpectrumWindow(PlotModel &model, QWidget *parent) : QWidget(parent, Qt::Tool), m_model(model)
{
    setWindowTitle(QStringLiteral("Spectrum"));
    m_pointsBox = new QComboBox(this);
    for (int n = 1024; n <= 1048576; n *= 2)
        m_pointsBox->addItem(QLocale::c().toString(n), n);
    m_pointsBox->setCurrentIndex(m_pointsBox->findData(m_points));
    m_scaleBox = new QComboBox(this);
    m_scaleBox->addItem(QStringLiteral("Amplitude (rms)"));
    m_scaleBox->addItem(QStringLiteral("Noise density (per √Hz)"));
    m_averageBox = new QSpinBox(this);
    m_averageBox->setRange(1, 100);
    m_rateBox = new QDoubleSpinBox(this);
    m_rateBox->setRange(0.001, 1e7);
    m_rateBox->setDecimals(3);
    m_rateBox->setValue(1000);
    m_rateBox->setSuffix(QStringLiteral(" Hz"));
    m_measuredBox = new QCheckBox(QStringLiteral("Measured"), this);
    m_measuredBox->hide();

    auto *settings = new QHBoxLayout;
    settings->addWidget(new QLabel(QStringLiteral("Points"), this));
    settings->addWidget(m_pointsBox);
    settings->addWidget(new QLabel(QStringLiteral("Scale"), this));
    settings->addWidget(m_scaleBox);
    settings->addStretch(1);
    // In two rows, so that the window fits a small screen.
    auto *timing = new QHBoxLayout;
    timing->addWidget(new QLabel(QStringLiteral("Average of"), this));
    timing->addWidget(m_averageBox);
    timing->addWidget(new QLabel(QStringLiteral("Sample rate"), this));
    timing->addWidget(m_rateBox);
    timing->addWidget(m_measuredBox);
    timing->addStretch(1);

    // The chart's black behind the boxes; each names its curve with a swatch
    // of its colour and a light text, readable for blue and maroon too.
    m_channelRow = new QWidget(this);
    QPalette row = m_channelRow->palette();
    row.setColor(QPalette::Window, Qt::black);
    m_channelRow->setPalette(row);
    m_channelRow->setAutoFillBackground(true);
    // The layout belongs to m_channelRow from here on; syncChannelBoxes casts it back to
    // QGridLayout, so its type must not change alone.
    new QGridLayout(m_channelRow);
    m_channelRow->layout()->setContentsMargins(4, 2, 4, 2);
    m_view = new SpectrumView(this);
    m_readout = new ReadoutText(this);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(settings);
    layout->addLayout(timing);
    layout->addWidget(m_channelRow);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_readout);
    resize(760, 560);
    // Comes after the view, the readout and the rate box exist, because it can end in showResult,
    // which uses them all. It ticks no box before the window is first shown.
    syncChannelBoxes();

    connect(m_pointsBox, &QComboBox::currentIndexChanged, this,
            [this] { SetPoints(m_pointsBox->currentData().toInt()); });
    connect(m_scaleBox, &QComboBox::currentIndexChanged, this,
            [this](int i) { SetScale(i == 0 ? SpectrumScale::Amplitude : SpectrumScale::NoiseDensity); });
    connect(m_averageBox, &QSpinBox::valueChanged, this, &SpectrumWindow::SetAveraging);
    // The rate is no part of a job: spectra are kept in bins, so a new rate needs no new
    // calculation.
    connect(m_rateBox, &QDoubleSpinBox::valueChanged, this, [this] { showResult(); });
    connect(m_measuredBox, &QCheckBox::toggled, this, [this](bool on) {
        m_rateBox->setEnabled(!on);
        showResult();
    });
    connect(m_view, &SpectrumView::BandChanged, this, [this] { m_readout->SetText(Readout()); });
    connect(&m_worker, &SpectrumWorker::Finished, this, &SpectrumWindow::received);
    // Five spectra a second at most: a spectrum of the default 16,384 points
    // spans seconds of the stream, and each new one repaints the whole view.
    m_timer.setInterval(200);
    connect(&m_timer, &QTimer::timeout, this, &SpectrumWindow::Update);
}

// With figures the measured rate is offered and switched on; with an empty function the box is
// hidden and unticked, which brings the typed rate back.
void SpectrumWindow::SetLinkFigures(std::function<LinkFigures()> figures)
{
    m_figures = std::move(figures);
    m_measuredBox->setVisible(bool(m_figures));
    m_measuredBox->setChecked(bool(m_figures));
}

// n must be one of the box's sizes. m_points changes before the box does, so the box's signal
// comes back here, finds nothing new and returns.
void SpectrumWindow::SetPoints(int n)
{
    if (n == m_points)
        return;
    m_points = n;
    m_pointsBox->setCurrentIndex(m_pointsBox->findData(n));
    settingsChanged();
}

void SpectrumWindow::SetScale(SpectrumScale scale)
{
    m_scale = scale;
    m_scaleBox->setCurrentIndex(scale == SpectrumScale::Amplitude ? 0 : 1);
    showResult();
}

// spectra must be from 1 to 100, the box's range; 0 would empty the history. Setting the box calls
// this method a second time with the same number, which ends there because the box no longer
// changes.
void SpectrumWindow::SetAveraging(int spectra)
{
    m_averaging = spectra;
    m_averageBox->setValue(spectra);
    while (int(m_history.size()) > m_averaging)
        m_history.pop_front();
    showResult();
}

void SpectrumWindow::SetTypedRate(double hz)
{
    m_rateBox->setValue(hz);
}

void SpectrumWindow::SetChannelTicked(int k, bool ticked)
{
    if (k >= 0 && k < int(m_channelBoxes.size()))
        m_channelBoxes[k]->setChecked(ticked);
}

double SpectrumWindow::Rate() const
{
    // A ticked box alone is not enough: until a rate above 0 has been measured, the typed one
    // counts.
    if (m_measuredBox->isChecked() && m_measuredRate > 0)
        return m_measuredRate;
    return m_rateBox->value();
}

void SpectrumWindow::settingsChanged()
{
    // Results of the old settings that are still on their way are dropped.
    ++m_generation;
    m_history.clear();
    showResult();
}

void SpectrumWindow::SetChannelBoxes(std::function<bool(int)> set)
{
    m_boxSet = std::move(set);
    syncChannelBoxes();
}

std::vector<int> SpectrumWindow::ListedChannels() const
{
    std::vector<int> out;
    for (std::size_t k = 0; k < m_listed.size(); ++k)
        if (m_listed[k])
            out.push_back(int(k));
    return out;
}

// A hidden box keeps its tick until the boxes are rebuilt, so a channel must be both listed and
// ticked to count, and it comes back ticked when it is listed again.
std::vector<int> SpectrumWindow::TickedChannels() const
{
    std::vector<int> out;
    for (int k : ListedChannels())
        if (m_channelBoxes[std::size_t(k)]->isChecked())
            out.push_back(k);
    return out;
}

namespace {

// The colour's square with a grey rim, as the cursor's box draws it.
QIcon swatch(const QColor &color, int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(color);
    QPainter p(&pixmap);
    p.setPen(QColor(150, 150, 150));
    // An outline reaches one pixel past the width given: side 12 needs 11 to cover pixels 0 to 11.
    p.drawRect(0, 0, side - 1, side - 1);
    return QIcon(pixmap);
}

} // namespace

// Works in two steps: a new channel count rebuilds the boxes, losing their ticks, and then each
// box is shown or hidden as m_boxSet says, or shown if there is no m_boxSet. When nothing differs
// it returns without touching the history, so Update can call it each time.
void SpectrumWindow::syncChannelBoxes()
{
    bool changed = false;
    if (int(m_channelBoxes.size()) != m_model.ChannelCount()) {
        for (QCheckBox *b : m_channelBoxes)
            delete b;
        m_channelBoxes.clear();
        // False matches the hidden boxes made below, so the second loop notices each listed one.
        // m_listed is kept because isVisible would also be false for a listed box while the window
        // is hidden.
        m_listed.assign(std::size_t(m_model.ChannelCount()), false);
        QPalette pal = m_channelRow->palette();
        pal.setColor(QPalette::WindowText, CursorBox::TextColor);
        const int side = QFontMetrics(font()).ascent();
        for (int k = 0; k < m_model.ChannelCount(); ++k) {
            const PlotChannel &c = m_model.Channel(k);
            auto *box = new QCheckBox(c.Title(), m_channelRow);
            box->setIcon(swatch(m_model.Look(k).color, side));
            box->setIconSize(QSize(side, side));
            box->setPalette(pal);
            box->hide();
            connect(box, &QCheckBox::toggled, this, &SpectrumWindow::settingsChanged);
            // Four a row, in channel order.
            static_cast<QGridLayout *>(m_channelRow->layout())->addWidget(box, k / 4, k % 4);
            m_channelBoxes.push_back(box);
        }
        changed = true;
    }
    for (std::size_t k = 0; k < m_channelBoxes.size(); ++k) {
        const bool listed = !m_boxSet || m_boxSet(int(k));
        if (listed != m_listed[k]) {
            m_listed[k] = listed;
            m_channelBoxes[k]->setVisible(listed);
            changed = true;
        }
    }
    // Leaving here also lets the user untick every box: the first one is ticked again only when
    // the list itself changes.
    if (!changed)
        return;
    // The ticked channel gone from the list: the first one listed instead.
    if (m_shownOnce && TickedChannels().empty())
        tickFirstListed();
    settingsChanged();
}

void SpectrumWindow::tickFirstListed()
{
    if (const std::vector<int> listed = ListedChannels(); !listed.empty())
        m_channelBoxes[std::size_t(listed.front())]->setChecked(true);
}

// Returns whether the worker took a job. A measured rate of 0 keeps the last one, and the rate and
// boxes are refreshed even while the worker is busy.
bool SpectrumWindow::Update()
{
    if (m_figures)
        if (const double r = m_figures().sampleRate; r > 0)
            m_measuredRate = r;
    syncChannelBoxes();
    if (m_worker.Busy())
        return false;
    auto job = std::make_shared<SpectrumJob>();
    // Read after syncChannelBoxes, which may raise the generation; taken earlier, the job's result
    // would be dropped.
    job->generation = m_generation;
    job->requested = m_points;
    // One slot per channel; those not ticked are left as they are, so slot k still means channel
    // k.
    job->channels.resize(m_channelBoxes.size());
    for (std::size_t k = 0; k < m_channelBoxes.size(); ++k)
        if (m_listed[k] && m_channelBoxes[k]->isChecked())
            job->channels[k] = SpectrumJob::LatestRun(m_model.Channel(int(k)).ShownPoints(), m_points,
                                                     m_model.Channel(int(k)).Unit());
    return m_worker.Submit(std::move(job));
}

void SpectrumWindow::received(const std::shared_ptr<const SpectrumResult> &result)
{
    if (result->generation != m_generation)
        return;
    m_history.push_back(result);
    while (int(m_history.size()) > m_averaging)
        m_history.pop_front();
    showResult();
}

void SpectrumWindow::showResult()
{
    // The average of the spectra of the same N in the history, channel by channel.
    m_average.clear();
    if (!m_history.empty()) {
        const SpectrumResult &newest = *m_history.back();
        m_average = newest.channels;
        for (std::size_t k = 0; k < m_average.size(); ++k) {
            Spectrum &avg = m_average[k];
            int used = 1;
            // Spectra of shorter runs do not mix with longer ones, as their bins differ. Say the
            // newest has 16384 points and the two older ones 16384 and 9000: used ends at 2 and
            // the sum is halved.
            for (std::size_t h = 0; h + 1 < m_history.size(); ++h) {
                const auto &older = m_history[h]->channels;
                if (k < older.size() && older[k].points == avg.points && avg.points > 0) {
                    avg.Accumulate(older[k]);
                    ++used;
                }
            }
            if (used > 1)
                avg.Scale(1.0 / used);
        }
    }
    std::vector<SpectrumView::Curve> curves;
    // The model may have fewer channels by now than when the result was made, so both counts bound
    // the loop.
    for (std::size_t k = 0; k < m_average.size() && k < std::size_t(m_model.ChannelCount()); ++k)
        if (m_average[k].points > 0)
            curves.push_back({m_model.Look(int(k)).color, m_average[k]});
    // The scale's unit: the one every measured channel has.
    std::optional<QString> unit;
    bool differ = false;
    for (std::size_t k = 0; k < m_average.size() && k < std::size_t(m_model.ChannelCount()); ++k)
        if (m_average[k].points > 0) {
            const QString &symbol = m_model.Channel(int(k)).Unit().symbol;
            differ = differ || (unit && *unit != symbol);
            unit = symbol;
        }
    m_view->SetUnit(differ ? std::nullopt : std::optional(unit.value_or(QStringLiteral("V"))));
    m_view->SetCurves(std::move(curves), Rate(), m_scale);
    m_readout->SetText(Readout());
}

// Reads m_average and the band from the view, so a band drag refreshes the text without a new
// average. At 1000 Hz a band of 0.5 to 0.9 runs from 250 to 450 Hz.
QString SpectrumWindow::Readout() const
{
    const double rate = Rate();
    const double top = rate / 2;
    const double f1 = m_view->BandFrom() * top, f2 = m_view->BandTo() * top;
    QStringList lines;
    lines << QStringLiteral("Sample rate %1 Hz (%2)")
                 .arg(rate, 0, 'f', 2)
                 .arg(m_measuredBox->isChecked() && m_measuredRate > 0 ? QStringLiteral("measured")
                                                                      : QStringLiteral("typed"));
    if (m_history.empty()) {
        lines << QStringLiteral("Waiting for at least %1 points in a row").arg(SpectrumJob::MinPoints);
        return lines.join(QLatin1Char('\n'));
    }
    for (std::size_t k = 0; k < m_average.size() && k < std::size_t(m_model.ChannelCount()); ++k) {
        const Spectrum &s = m_average[k];
        const QString name = m_model.Channel(int(k)).Title();
        const QString &symbol = m_model.Channel(int(k)).Unit().symbol;
        if (k < m_channelBoxes.size() && !(m_listed[k] && m_channelBoxes[k]->isChecked()))
            continue;
        if (s.points == 0) {
            lines << QStringLiteral("%1: fewer than %2 points in a row").arg(name).arg(SpectrumJob::MinPoints);
            continue;
        }
        const Spectrum::Peak peak = s.HighestPeak(rate);
        QString line = QStringLiteral("%1: peak %2 Hz, %3    band %4 to %5 Hz: %6")
                           .arg(name)
                           .arg(peak.hz, 0, 'f', 3)
                           .arg(inUnit(peak.vrms, symbol, QStringLiteral(" rms")))
                           .arg(f1, 0, 'f', 2)
                           .arg(f2, 0, 'f', 2)
                           .arg(inUnit(s.BandDensity(f1, f2, rate), symbol, QStringLiteral("/√Hz")));
        if (s.points < m_points)
            line += QStringLiteral("    (%1 of %2 points so far)").arg(s.points).arg(m_points);
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

void SpectrumWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // One curve at first: eight over each other hide each other.
    if (!m_shownOnce) {
        // Set before the boxes are synchronised, since syncChannelBoxes ticks a channel only when
        // it is set. Boxes ticked through SetChannelTicked before the first show are kept.
        m_shownOnce = true;
        syncChannelBoxes();
        if (TickedChannels().empty())
            tickFirstListed();
    }
    // Asks at once so that the first spectrum does not wait for the timer.
    Update();
    m_timer.start();
}

void SpectrumWindow::hideEvent(QHideEvent *event)
{
    // The timer makes no jobs while the window is hidden. The history stays, so the next show
    // starts with the earlier spectra.
    m_timer.stop();
    QWidget::hideEvent(event);
}
