#include "PublishControl.h"

#include "Acquisition.h"
#include "ChartMarks.h"
#include "Error.h"
#include "HandlerGuard.h"
#include "MonotonicClock.h"
#include "MqttPublisher.h"
#include "PlotCanvas.h"
#include "PlotChannels.h"
#include "PublishMark.h"
#include "TiPlot.h"
#include "TopicPrefix.h"

#include <QAction>
#include <QEvent>
#include <QSysInfo>
#include <QLocale>
#include <QWidget>
#include <chrono>

namespace {

// The mark follows the chart's frames; when the chart has not painted for
// this long (paused, nothing arriving), it is repainted for the mark alone.
// The status's counts are brought up to date as often.
constexpr int MarkIdleMs = 250;

QString megabytes(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(QLocale::c().toString(bytes / (1024 * 1024)));
}

// Unix time less the monotonic clock now: turns the pipeline's packet times
// into Unix time for the whole run.
qint64 unixOffsetNs()
{
    const qint64 unixNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    return unixNs - MonotonicNs();
}

} // namespace

PublishControl::PublishControl(TiPlot *plot, Acquisition &pipeline, QWidget *window, std::function<Source()> source)
    : QObject(window), m_plot(plot), m_pipeline(pipeline), m_window(window), m_source(std::move(source))
{
    AskSettings = [this](const PublishChoice &last) -> std::optional<PublishChoice> {
        PublishDialog dialog(last, m_window);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Choice();
    };
    m_button = m_plot->AddButton(QStringLiteral("publish"), QStringLiteral("Publish"), {}, true);
    connect(m_button, &QAction::triggered, this,
            [this](bool checked) { HandlerGuard::Run([&] { pressed(checked); }); });
    m_markTimer.setInterval(MarkIdleMs);
    connect(&m_markTimer, &QTimer::timeout, this, &PublishControl::tick);
    // Closing the window stops publishing: the status goes offline before
    // the program ends.
    m_window->installEventFilter(this);
}

PublishControl::~PublishControl()
{
    // The window's end: the chart may be gone already, so only the
    // publisher is stopped.
    disconnect(m_packets);
    if (m_publisher)
        m_publisher->Stop(m_publisher->Stats().connected ? StopWaitMs : 0);
}

bool PublishControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && Publishing())
        HandlerGuard::Run([this] { Stop(); });
    return QObject::eventFilter(watched, event);
}

PublishChoice PublishControl::LastChoice() const
{
    if (m_last)
        return *m_last;
    PublishChoice c;
    c.broker = QStringLiteral("mqtt://localhost:1883");
    c.topicPrefix = DefaultTopicPrefix(QSysInfo::machineHostName(), m_source().device);
    return c;
}

void PublishControl::pressed(bool checked)
{
    if (!checked) {
        Stop();
        return;
    }
    // Until publishing runs the button stays up; a cancel or a refusal
    // leaves it so.
    m_button->setChecked(false);
    const std::optional<PublishChoice> choice = AskSettings(LastChoice());
    if (!choice)
        return;
    m_last = choice;
    Start(*choice);
}

void PublishControl::Start(const PublishChoice &choice)
{
    Stop();
    if (const QString why = PublishChoiceProblem(choice); !why.isEmpty())
        throw VarnelError(QStringLiteral("Cannot publish: %1").arg(why));
    const Source source = m_source();
    MqttSettings s;
    ParseBrokerUrl(choice.broker.trimmed(), s.broker);
    s.user = choice.user;
    s.password = choice.password;
    s.caFile = choice.caFile;
    s.topicPrefix = choice.topicPrefix;
    s.qos = choice.qos;
    s.format = choice.format;
    s.host = QSysInfo::machineHostName();
    s.device = source.device;
    s.deviceName = DeviceTopicName(source.device);
    s.lineSettings = source.lineSettings;
    const PlotChannels &channels = m_pipeline.Channels();
    for (int k = 0; k < channels.Count(); ++k) {
        s.channelNames << channels.Channel(k).Title();
        s.channelUnits << channels.Channel(k).Unit();
    }
    s.unixOffsetNs = unixOffsetNs();

    m_publisher = std::make_unique<MqttPublisher>(s);
    connect(m_publisher.get(), &MqttPublisher::problem, this,
            [this](const MqttFailure &f) { HandlerGuard::Run([&] { problem(f); }); });
    connect(m_publisher.get(), &MqttPublisher::droppingBatches, this, [this] {
        HandlerGuard::ShowError(QStringLiteral("Publishing to %1: the queue is full (%2); new batches are "
                                               "dropped and counted until the broker takes them again.")
                                    .arg(m_publisher->Settings().broker.Text(),
                                         megabytes(m_publisher->Settings().queueBytes)));
    });
    m_published = 0;
    m_packets = connect(&m_pipeline, &Acquisition::PacketDecoded, this, [this](const DecodedPacket &p) {
        m_publisher->AddPackets({&p, 1});
        ++m_published;
    });
    m_publisher->Start();
    m_button->setChecked(true);
    ChartMarks::Of(m_plot->Canvas()).Set(ChartMarks::Slot::Publish, [this](QPainter &p, const QRect &data, int left) {
        m_markPaintedNs = MonotonicNs();
        return PaintPublishMark(p, data, left, MarkText(), m_publisher->Stats().connected);
    });
    m_markTimer.start();
}

void PublishControl::Stop()
{
    if (!m_publisher)
        return;
    std::unique_ptr<MqttPublisher> publisher = std::move(m_publisher);
    ended();
    // The pipeline may be gone (the window's end): the counts are the
    // last tick's. A broker that is there gets the queue's rest and the offline status;
    // one that is away is not waited for (its last will says offline).
    publisher->Stop(publisher->Stats().connected ? StopWaitMs : 0);
    // A signal of the publisher's may still be queued for us.
    publisher.release()->deleteLater();
}

void PublishControl::ended()
{
    disconnect(m_packets);
    m_markTimer.stop();
    ChartMarks::Of(m_plot->Canvas()).Set(ChartMarks::Slot::Publish, {});
    m_button->setChecked(false);
}

void PublishControl::problem(const MqttFailure &f)
{
    if (!m_publisher)
        return;
    using Kind = MqttFailure::Kind;
    const QString queue = megabytes(m_publisher->Settings().queueBytes);
    switch (f.kind) {
    case Kind::Unreachable:
        throw VarnelError(QStringLiteral("Cannot reach the MQTT broker %1: %2. Packets wait in the queue (up to "
                                         "%3) and go out when it is back.")
                              .arg(f.broker, f.detail, queue));
    case Kind::Lost:
        throw VarnelError(QStringLiteral("Lost the MQTT broker %1: %2. Packets wait in the queue (up to %3) "
                                         "until it is back.")
                              .arg(f.broker, f.detail, queue));
    case Kind::Tls:
        Stop();
        throw VarnelError(
            QStringLiteral("TLS with the MQTT broker %1 failed: %2. Publishing stopped.").arg(f.broker, f.detail));
    case Kind::Refused: {
        const QString user = m_publisher->Settings().user;
        Stop();
        throw VarnelError(user.isEmpty() ? QStringLiteral("The MQTT broker %1 refused the connection: %2. "
                                                          "Publishing stopped.")
                                               .arg(f.broker, f.detail)
                                         : QStringLiteral("The MQTT broker %1 refused user \"%2\": %3. "
                                                          "Publishing stopped.")
                                               .arg(f.broker, user, f.detail));
    }
    }
}

QString PublishControl::MarkText() const
{
    if (!m_publisher)
        return {};
    return PublishMarkText(m_published, m_publisher->Stats());
}

void PublishControl::tick()
{
    m_publisher->SetCounts({m_published, m_pipeline.Counters().discard, 0});
    // While the chart paints its frames the mark goes with each of them;
    // otherwise it is repainted on its own now and then.
    if (MonotonicNs() - m_markPaintedNs >= qint64(MarkIdleMs) * 1'000'000)
        m_plot->Canvas()->update();
}
