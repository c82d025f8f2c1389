/*
 * Edits the chart's trigger through a form and keeps that form in step with the chart. A change in
 * a control goes through apply, which reads all the boxes and hands one complete TriggerSettings
 * to the chart. The other way, TriggerChanged and the driver's StateChanged lead to Refresh, which
 * fills the boxes from the chart. The flag m_refreshing separates the two directions, so that
 * filling the boxes is not taken for user input. While the window is visible, a timer rereads the
 * state text alone.
 */
#include "TriggerWindow.h"

#include "ChartTrigger.h"
#include "TiPlot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The box takes values up to 1e9 with six decimals; its object name lets it be found among its
// parent's children.
QDoubleSpinBox *valueBox(QWidget *parent, const char *name, double min)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(min, 1e9);
    box->setDecimals(6);
    box->setKeyboardTracking(false); // applied on Enter or when focus leaves
    return box;
}

} // namespace

// Without a parent the window belongs to the chart and is destroyed with it.
TriggerWindow::TriggerWindow(TiPlot *plot, QWidget *parent)
    : QWidget(parent ? parent : plot, Qt::Tool), m_plot(plot)
{
    setWindowTitle(QStringLiteral("Trigger"));
    m_on = new QCheckBox(QStringLiteral("Trigger on"), this);
    m_on->setObjectName(QStringLiteral("On"));
    m_source = new QComboBox(this);
    m_source->setObjectName(QStringLiteral("Source"));
    m_level = valueBox(this, "Level", -1e9);
    m_slope = new QComboBox(this);
    m_slope->setObjectName(QStringLiteral("Slope"));
    // The order of these entries, and of the modes below, must match the enums: the index is cast
    // to the enum value and back.
    m_slope->addItems({QStringLiteral("Rising"), QStringLiteral("Falling"), QStringLiteral("Either")});
    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("Mode"));
    m_mode->addItems({QStringLiteral("Auto"), QStringLiteral("Normal"), QStringLiteral("Single")});
    m_position = new QSpinBox(this);
    m_position->setObjectName(QStringLiteral("Position"));
    m_position->setRange(0, 100);
    m_position->setSuffix(QStringLiteral(" %"));
    m_position->setKeyboardTracking(false);
    // The special text set below stands in for the box's minimum, so 0 has to stay the lower
    // limit.
    m_hysteresis = valueBox(this, "Hysteresis", 0);
    // None yet: 1% of the y axis's span when the trigger is armed.
    m_hysteresis->setSpecialValueText(QStringLiteral("1% of the y span"));
    m_holdoff = valueBox(this, "Holdoff", 0);
    m_holdoff->setDecimals(1);
    m_holdoff->setSuffix(QStringLiteral(" packets"));
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("State"));
    m_state->setWordWrap(true);

    auto *form = new QFormLayout;
    form->addRow(m_on);
    form->addRow(QStringLiteral("Source"), m_source);
    form->addRow(QStringLiteral("Level"), m_level);
    form->addRow(QStringLiteral("Slope"), m_slope);
    form->addRow(QStringLiteral("Mode"), m_mode);
    form->addRow(QStringLiteral("Position"), m_position);
    form->addRow(QStringLiteral("Hysteresis"), m_hysteresis);
    form->addRow(QStringLiteral("Holdoff"), m_holdoff);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_state);
    layout->addStretch(1);

    // The controls share one slot, since a change of one sends the whole settings.
    connect(m_on, &QCheckBox::toggled, this, &TriggerWindow::apply);
    for (QComboBox *box : {m_source, m_slope, m_mode})
        connect(box, &QComboBox::currentIndexChanged, this, &TriggerWindow::apply);
    connect(m_position, &QSpinBox::valueChanged, this, &TriggerWindow::apply);
    for (QDoubleSpinBox *box : {m_level, m_hysteresis, m_holdoff})
        connect(box, &QDoubleSpinBox::valueChanged, this, &TriggerWindow::apply);
    connect(plot, &TiPlot::TriggerChanged, this, &TriggerWindow::Refresh);
    connect(plot->TriggerDriver(), &ChartTrigger::StateChanged, this, &TriggerWindow::Refresh);
    // The trigger shown moves with every frame: its x is read four times a second.
    m_timer.setInterval(250);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_state->setText(StateText()); });
    Refresh();
}

void TriggerWindow::showEvent(QShowEvent *event)
{
    // The connections cover trigger changes only; channel titles and units that changed while the
    // window was hidden are picked up here.
    Refresh();
    m_timer.start();
    QWidget::showEvent(event);
}

void TriggerWindow::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

QString TriggerWindow::StateText() const
{
    const ChartTrigger &driver = *m_plot->TriggerDriver();
    if (!driver.Settings().on)
        return QStringLiteral("Off: the chart tracks as usual.");
    const TriggerTracker &t = driver.Tracker();
    // Empty when no trigger is shown; otherwise one decimal with a point in any system language:
    // 1234.56 reads 1234.6.
    const QString at = t.Shown() ? QLocale::c().toString(*t.Shown(), 'f', 1) : QString();
    switch (t.CurrentState()) {
    case TriggerTracker::State::Waiting:
        return QStringLiteral("Waiting for a trigger.");
    case TriggerTracker::State::Triggered:
        return QStringLiteral("Triggered at x = %1.").arg(at);
    case TriggerTracker::State::FreeRunning:
        return QStringLiteral("Free running: no trigger within a span.");
    case TriggerTracker::State::Captured:
        return QStringLiteral("Captured at x = %1; paused. \"Resume All (Tracking)\" arms it again.").arg(at);
    }
    return {};
}

void TriggerWindow::Refresh()
{
    // Set before the first box is touched: clearing and refilling the source list moves its index,
    // and apply would then store that passing index in the very settings t refers to.
    m_refreshing = true;
    const TriggerSettings &t = m_plot->Trigger();
    PlotModel &model = m_plot->Model();
    m_source->clear();
    for (int k = 0; k < model.ChannelCount(); ++k)
        m_source->addItem(model.Channel(k).Title());
    m_source->setCurrentIndex(t.source);
    // A source beyond the last channel gets no unit suffix.
    const QString unit = t.source < model.ChannelCount() ? model.Channel(t.source).Unit().symbol : QString();
    for (QDoubleSpinBox *box : {m_level, m_hysteresis})
        box->setSuffix(unit.isEmpty() ? QString() : QStringLiteral(" ") + unit);
    m_on->setChecked(t.on);
    m_level->setValue(t.level);
    m_slope->setCurrentIndex(int(t.slope));
    m_mode->setCurrentIndex(int(t.mode));
    // Rounded because the product can fall just short: 0.29 * 100 is 28.999999999999996, which a
    // plain cast would make 28.
    m_position->setValue(int(std::lround(t.position * 100)));
    m_hysteresis->setValue(t.hysteresis.value_or(0));
    m_holdoff->setValue(t.holdoff);
    m_state->setText(StateText());
    m_refreshing = false;
}

void TriggerWindow::apply()
{
    if (m_refreshing)
        return;
    // Starts from the chart's settings, so that anything the boxes do not cover is kept.
    TriggerSettings t = m_plot->Trigger();
    t.on = m_on->isChecked();
    // An empty list or no selection has index -1, which becomes channel 0.
    t.source = std::max(0, m_source->currentIndex());
    t.level = m_level->value();
    t.slope = TriggerSlope(m_slope->currentIndex());
    t.mode = TriggerMode(m_mode->currentIndex());
    t.position = m_position->value() / 100.0;
    // 0 is stored as no hysteresis at all, the counterpart of value_or(0) in Refresh.
    if (m_hysteresis->value() > 0)
        t.hysteresis = m_hysteresis->value();
    else
        t.hysteresis.reset();
    t.holdoff = m_holdoff->value();
    m_plot->SetTrigger(t);
}
