/*
 * Spreads one run's packets and bytes over the CSV, raw and MQTT outputs that the options ask for,
 * and reports on them. The constructor creates the outputs; AddPackets and AddBytes feed them,
 * Tick flushes the files and passes the counts on, and Stop ends everything and sums up. Failures
 * arrive as signals: a file failure or a final broker failure raises m_failedOutputs, from which
 * OutputsLeft is worked out, while a broker outage only produces messages.
 */
#include "LogSession.h"

#include "TopicPrefix.h"

#include <cerrno>
#include <cstring>

namespace {

// Counts in units of 1024 x 1024 with one decimal: 1572864 bytes read "1.5 MB".
QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

} // namespace

LogSession::LogSession(Setup setup, QObject *parent) : QObject(parent), m_setup(std::move(setup))
{
    const LogOptions &o = m_setup.options;
    if (!o.csvName.isEmpty()) {
        m_csv = std::make_unique<CsvLogOutput>(
            CsvLogOutput::Options{o.csvName, m_setup.titles, m_setup.runStartNs, o.rotation, o.units}, m_setup.wallClock);
        // Queued, so that fileFailed runs later from this object's event loop and not inside the
        // writer's emit; the failure count is then changed on this object's thread.
        connect(&m_csv->Writer(), &LogFileWriter::failed, this, &LogSession::fileFailed, Qt::QueuedConnection);
    }
    if (!o.rawName.isEmpty()) {
        m_raw = std::make_unique<RawLogOutput>(o.rawName, m_setup.runStartNs, o.rotation, m_setup.wallClock);
        connect(&m_raw->Writer(), &LogFileWriter::failed, this, &LogSession::fileFailed, Qt::QueuedConnection);
    }
    if (o.mqtt) {
        MqttSettings s;
        s.broker = o.broker;
        s.user = o.mqttUser;
        s.password = m_setup.password;
        s.caFile = o.caFile;
        s.certFile = o.certFile;
        s.keyFile = o.keyFile;
        s.topicPrefix = o.topicPrefix;
        s.qos = o.qos;
        s.format = o.format;
        s.queueBytes = o.queueBytes;
        s.host = m_setup.hostName;
        s.device = o.device;
        s.deviceName = DeviceTopicName(o.device);
        s.lineSettings = LineSettingsText(o);
        s.channelNames = m_setup.titles;
        s.channelUnits = o.units;
        s.unixOffsetNs = m_setup.unixOffsetNs;
        m_mqtt = std::make_unique<MqttPublisher>(s, m_setup.clock);
        connect(m_mqtt.get(), &MqttPublisher::problem, this, &LogSession::publishProblem);
        connect(m_mqtt.get(), &MqttPublisher::connected, this, [this] {
            // Speaks only if an outage was reported before, so the first normal connection stays
            // silent; the exchange also resets the flag for the next outage.
            if (std::exchange(m_outageSaid, false))
                emit message(QStringLiteral("connected to the broker %1 again").arg(m_setup.options.broker.Text()));
        });
        connect(m_mqtt.get(), &MqttPublisher::droppingBatches, this, [this] {
            emit message(QStringLiteral("the publish queue is full (%1): new batches are dropped and counted "
                                        "until the broker takes them again")
                             .arg(megabytes(m_setup.options.queueBytes)));
        });
        // Started after the connections are made, so that no signal from the start is missed.
        m_mqtt->Start();
    }
}

LogSession::~LogSession()
{
    // Ends the outputs if nobody has called Stop yet, giving the broker no time for its queue;
    // after an earlier Stop this does nothing.
    Stop(0);
}

void LogSession::AddPackets(std::span<const DecodedPacket> packets)
{
    // Counted whether or not an output still takes the packets.
    m_packets += packets.size();
    const bool publishing = m_mqtt && !m_mqttFailed;
    if (m_csv && publishing && m_setup.options.format == PublishFormat::Json) {
        // The CSV line and the JSON batch show the same texts: made once.
        m_texts.clear();
        // m_texts must have one entry per packet, in the packets' order. It is a member so that
        // clear() keeps its memory for the next call.
        for (const DecodedPacket &p : packets)
            m_texts.emplace_back(p.values.data());
        m_csv->AddPackets(packets, m_texts);
        m_mqtt->AddPackets(packets, m_texts);
        return;
    }
    if (m_csv)
        m_csv->AddPackets(packets);
    if (publishing)
        m_mqtt->AddPackets(packets);
}

void LogSession::AddBytes(QByteArrayView bytes, qint64 readTimeNs)
{
    m_bytes += quint64(bytes.size());
    if (m_raw)
        m_raw->AddBytes(bytes, readTimeNs);
}

void LogSession::Tick()
{
    if (m_csv)
        m_csv->Flush();
    if (m_raw)
        m_raw->Flush();
    if (m_mqtt)
        m_mqtt->SetCounts({m_packets, m_discards, m_bytes});
}

// A failed output keeps its pointer, so each failure has to be counted exactly once: with CSV and
// MQTT made and CSV failed, 2 - 1 = 1 is left.
int LogSession::OutputsLeft() const
{
    const int outputs = (m_csv ? 1 : 0) + (m_raw ? 1 : 0) + (m_mqtt ? 1 : 0);
    return outputs - m_failedOutputs;
}

void LogSession::fileFailed(const QString &path, int error)
{
    const QString why = error == ENOBUFS ? QStringLiteral("the disk fell 64 MB behind")
                                         : QString::fromLocal8Bit(std::strerror(error));
    // Counted before the message is built, because both its ending and the test below must already
    // leave this output out.
    ++m_failedOutputs;
    emit message(QStringLiteral("cannot write \"%1\": %2; the file ends with its last complete line%3")
                     .arg(path, why, OutputsLeft() > 0 ? QStringLiteral(", the other outputs go on") : QString()));
    if (OutputsLeft() == 0)
        emit noOutputLeft();
}

// Unreachable and Lost are passing: the output still counts and batches go on being queued. Tls
// and Refused are final: m_mqttFailed makes AddPackets skip the publisher, and publishFailed is
// emitted even while files are still being written.
void LogSession::publishProblem(const MqttFailure &f)
{
    using Kind = MqttFailure::Kind;
    switch (f.kind) {
    case Kind::Unreachable:
        m_outageSaid = true;
        emit message(QStringLiteral("cannot reach the broker %1: %2; batches wait (up to %3) and go out when it "
                                    "is back")
                         .arg(f.broker, f.detail, megabytes(m_setup.options.queueBytes)));
        break;
    case Kind::Lost:
        m_outageSaid = true;
        emit message(QStringLiteral("lost the broker %1: %2; reconnecting").arg(f.broker, f.detail));
        break;
    case Kind::Tls:
        m_mqttFailed = true;
        ++m_failedOutputs;
        emit publishFailed(QStringLiteral("TLS with the broker %1 failed: %2").arg(f.broker, f.detail));
        break;
    case Kind::Refused:
        m_mqttFailed = true;
        ++m_failedOutputs;
        emit publishFailed(m_setup.options.mqttUser.isEmpty()
                               ? QStringLiteral("the broker %1 refused us: %2").arg(f.broker, f.detail)
                               : QStringLiteral("the broker %1 refused user \"%2\": %3")
                                     .arg(f.broker, m_setup.options.mqttUser, f.detail));
        break;
    }
}

qint64 LogSession::bytesWritten() const
{
    return (m_csv ? m_csv->Writer().BytesWritten() : 0) + (m_raw ? m_raw->Writer().BytesWritten() : 0);
}

QString LogSession::ProgressLine(double packetsPerSecond) const
{
    QString line = QStringLiteral("packets %1  %2/s  discards %3  written %4")
                       .arg(m_packets)
                       .arg(qRound64(packetsPerSecond))
                       .arg(m_discards)
                       .arg(megabytes(bytesWritten()));
    if (m_mqtt)
        line += QStringLiteral("  queue %1").arg(megabytes(m_mqtt->Stats().queuedBytes));
    return line;
}

QString LogSession::Stop(int waitMs)
{
    // A second call returns an empty text and touches nothing.
    if (m_stopped)
        return {};
    m_stopped = true;
    // The files are ended first, so they do not have to wait for the broker, which may take up to
    // waitMs.
    if (m_csv)
        m_csv->Stop();
    if (m_raw)
        m_raw->Stop();
    QString published;
    if (m_mqtt) {
        // Hands over the final counts, which may have grown since the last Tick, before the
        // publisher stops.
        m_mqtt->SetCounts({m_packets, m_discards, m_bytes});
        m_mqtt->Stop(waitMs);
        // Read after the stop, so the batches still queued are those left unsent.
        const PublishStats s = m_mqtt->Stats();
        published = QStringLiteral("; published %1 batches, %2 dropped, %3 left unsent")
                        .arg(s.publishedBatches)
                        .arg(s.droppedBatches)
                        .arg(s.queuedBatches);
    }
    QStringList files;
    if (m_csv)
        for (const QString &f : m_csv->Writer().Files())
            files << (f == QLatin1String("-") ? QStringLiteral("standard output") : f);
    if (m_raw)
        files << m_raw->Writer().Files();
    return QStringLiteral("%1 packets, %2 discards, %3 bytes read; files: %4%5")
        .arg(m_packets)
        .arg(m_discards)
        .arg(m_bytes)
        .arg(files.isEmpty() ? QStringLiteral("none") : files.join(QStringLiteral(", ")))
        .arg(published);
}
