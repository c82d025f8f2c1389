#pragma once

#include "CsvLogOutput.h"
#include "LogOptions.h"
#include "MqttPublisher.h"
#include "RawLogOutput.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <span>
#include <vector>

// One varnel-log run's outputs between the pipeline and the disk or broker:
// the pipeline hands it good packets, the bytes it read and its discards;
// it feeds the CSV, raw and MQTT outputs, words what happens to them as
// lines for standard error, and keeps the counts for the progress line and
// the summary. No device and no event loop of its own.
class LogSession : public QObject {
    Q_OBJECT
public:
    struct Setup {
        LogOptions options;
        QByteArray password;   // read from the password file; empty: none
        QStringList titles;    // the eight channel titles
        QString hostName;
        qint64 runStartNs = 0; // the run's start on the packets' clock
        qint64 unixOffsetNs = 0;
        RotatingOutput::WallClock wallClock = [] { return QDateTime::currentDateTime(); };
        MqttPublisher::Clock clock; // the publisher's batches; empty: the monotonic clock
    };

    explicit LogSession(Setup setup, QObject *parent = nullptr);
    ~LogSession() override;

    void AddPackets(std::span<const DecodedPacket> packets);
    void AddBytes(QByteArrayView bytes, qint64 readTimeNs);
    void AddDiscards(quint64 count) { m_discards += count; }
    // Once a second: hands the files what is gathered, the counts to the status.
    void Tick();
    // Ends every output (files synced, the broker given waitMs for its
    // queue) and returns the one-line summary.
    QString Stop(int waitMs = 5000);

    // Outputs that still take data.
    int OutputsLeft() const;
    quint64 Packets() const { return m_packets; }
    // "packets 1234  2880/s  discards 0  written 1.2 MB  queue 0.0 MB"
    QString ProgressLine(double packetsPerSecond) const;

signals:
    // One line for standard error (without the program's name).
    void message(const QString &line);
    // The last output has failed: the program ends with 1.
    void noOutputLeft();
    // The broker refused us, or TLS failed: the program ends with 1.
    void publishFailed(const QString &line);

private:
    void fileFailed(const QString &path, int error);
    void publishProblem(const MqttFailure &failure);
    qint64 bytesWritten() const;

    const Setup m_setup;
    std::unique_ptr<CsvLogOutput> m_csv;
    std::unique_ptr<RawLogOutput> m_raw;
    std::unique_ptr<MqttPublisher> m_mqtt;
    int m_failedOutputs = 0;
    bool m_mqttFailed = false;
    bool m_outageSaid = false;
    quint64 m_packets = 0;
    quint64 m_discards = 0;
    quint64 m_bytes = 0;
    bool m_stopped = false;
    std::vector<ValueTexts> m_texts; // of the packets being handed on
};
