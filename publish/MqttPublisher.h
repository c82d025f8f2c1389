#pragma once

#include "BatchPayload.h"
#include "DecodedPacket.h"
#include "MqttFailure.h"
#include "MqttSettings.h"
#include "PacketBatcher.h"
#include "PublishQueue.h"
#include "PublishStats.h"
#include "ValueTexts.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

struct mosquitto;

// Publishes one board's packets to an MQTT broker through libmosquitto:
// batches on PREFIX/packets, a retained status once a second on
// PREFIX/status (offline by the broker's last will when we vanish).
//
// The owner's thread only batches and formats; a thread of the publisher's
// own connects (TCP, TLS), sends and reconnects, so a broker that is slow
// or away never holds the owner up. Batches wait in a bounded queue and go
// out in order; the client library holds no more of them than the few in
// flight. A full queue drops new batches and counts them.
class MqttPublisher : public QObject {
    Q_OBJECT
public:
    // The clock that times the batches (nanoseconds, any origin).
    using Clock = std::function<qint64()>;

    explicit MqttPublisher(MqttSettings settings, Clock clock = {}, QObject *parent = nullptr);
    ~MqttPublisher() override; // Stop(0)

    // Starts connecting (on the publisher's thread).
    void Start();
    void AddPackets(std::span<const DecodedPacket> packets);
    // The same with the values' texts made already, one for each packet
    // (another output wrote them), so JSON does not make them again.
    void AddPackets(std::span<const DecodedPacket> packets, std::span<const ValueTexts> texts);
    // Closes the open batch if its 50 ms are up. A timer calls it; tests
    // with their own clock may too.
    void FlushDue();
    // The run's counts for the next status.
    void SetCounts(const LogCounts &counts);
    // Closes the open batch, gives the queue at most waitMs to reach the
    // broker, says offline and disconnects. True when nothing was left.
    bool Stop(int waitMs);

    PublishStats Stats() const;
    const MqttSettings &Settings() const { return m_settings; }

signals:
    // The broker accepted the connection (again).
    void connected();
    // One report per outage; Tls and Refused are final: no more tries.
    void problem(const MqttFailure &failure);
    // The queue was full and the first batch was dropped; Stats() counts them all.
    void droppingBatches();

private:
    // The owner's side.
    void closeBatch();
    void armBatchTimer();
    void publishStatus();
    void wake();

    // The publisher thread's side.
    void run();
    void setUp();
    void startConnecting();
    void pump();
    // The connection ended with library code rc; why, if given, says it better.
    void connectionEnded(int rc, const QString &why = {});
    void report(MqttFailure::Kind kind, const QString &detail, int code = 0);
    void onConnect(int rc);
    void onDisconnect(int rc);
    void onPublish(int mid);
    void published(int mid);
    bool drainFinished();
    static void connectCallback(mosquitto *, void *self, int rc);
    static void disconnectCallback(mosquitto *, void *self, int rc);
    static void publishCallback(mosquitto *, void *self, int mid);
    static void logCallback(mosquitto *, void *self, int level, const char *text);

    const MqttSettings m_settings;
    const Clock m_clock;
    const QByteArray m_packetsTopic;
    const QByteArray m_statusTopic;
    const InfluxTags m_tags;

    // Owner's thread.
    PacketBatcher m_batcher;
    std::vector<ValueTexts> m_texts; // JSON: of the open batch's packets
    QTimer m_batchTimer;
    QTimer m_statusTimer;
    LogCounts m_counts;
    bool m_started = false;
    bool m_droppingSaid = false;

    // Shared, under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_drained;
    PublishQueue m_queue;
    QByteArray m_status;     // the next status to send, empty when sent
    bool m_stopping = false;
    qint64 m_drainDeadlineNs = 0;
    bool m_sessionUp = false; // readable by Stats
    std::atomic<bool> m_threadDone = false;

    // The publisher's thread only.
    mosquitto *m_mosq = nullptr;
    int m_wakeFd = -1;
    bool m_socketOpen = false;
    bool m_final = false;
    bool m_outageSaid = false;
    bool m_firstConnect = true;
    qint64 m_attemptNs = 0;      // when the current connection attempt began
    qint64 m_nextAttemptNs = 0;
    qint64 m_backoffNs = 0;
    int m_statusMid = -1;
    bool m_inPublish = false;
    std::vector<int> m_doneDuringPublish;
    QString m_lastLog;
    std::thread m_thread;
};
