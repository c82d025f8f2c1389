/*
 * Carries packets from the owner's thread to an MQTT broker served by a second thread. Packets
 * gather in the batcher; closeBatch formats a full or overdue batch, pushes it on the queue and
 * wakes the second thread through an eventfd. There run polls that eventfd and the broker's
 * socket, pump hands the waiting status and then the batches to libmosquitto, and the library's
 * callbacks take finished messages off the queue. The queue, the status and the session and stop
 * flags are shared under m_mutex. The connected and problem signals are posted back to the owner's
 * thread, so it needs a running event loop to deliver them.
 */
#include "MqttPublisher.h"

#include "MonotonicClock.h"
#include "PublishStatus.h"

#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Batches handed to the client library and not yet through, at most: enough
// to keep a link busy, few enough that the library queues nothing of its own.
constexpr int Window = 16;
// The wait before a new attempt doubles from here up to the maximum: 0.25, 0.5, 1, 2, 4, 8, then
// 10 s each time.
constexpr qint64 FirstBackoffNs = 250'000'000;
constexpr qint64 MaxBackoffNs = 10'000'000'000;
// A connection (TCP, TLS, CONNACK) that takes longer is given up and tried again.
constexpr qint64 ConnectTimeoutNs = 15'000'000'000;

void initLibraryOnce()
{
    // A local static is initialised once even when several threads get here together, so many
    // publishers share one initialisation.
    static const int done = mosquitto_lib_init();
    Q_UNUSED(done);
}

QString libraryText(int rc)
{
    // For this code the reason is in errno, so call this before anything else can overwrite it.
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

} // namespace

// The topics, the tags and the queue are built from m_settings, not from the moved-from parameter;
// this works because m_settings is declared before them. An empty clock falls back to MonotonicNs.
MqttPublisher::MqttPublisher(MqttSettings settings, Clock clock, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_clock(clock ? std::move(clock) : Clock(MonotonicNs)),
      m_packetsTopic((m_settings.topicPrefix + QStringLiteral("/packets")).toUtf8()),
      m_statusTopic((m_settings.topicPrefix + QStringLiteral("/status")).toUtf8()),
      m_tags(m_settings.host, m_settings.deviceName), m_queue(m_settings.queueBytes)
{
    qRegisterMetaType<MqttFailure>();
    m_batchTimer.setSingleShot(true);
    connect(&m_batchTimer, &QTimer::timeout, this, &MqttPublisher::FlushDue);
    m_statusTimer.setInterval(1000);
    connect(&m_statusTimer, &QTimer::timeout, this, &MqttPublisher::publishStatus);
}

MqttPublisher::~MqttPublisher()
{
    // Destroying a std::thread that is still joinable ends the program, so the thread must be
    // joined here if the owner did not call Stop. With no wait, batches still queued are given up.
    Stop(0);
}

void MqttPublisher::Start()
{
    if (m_started)
        return;
    m_started = true;
    initLibraryOnce();
    // Made before the thread exists and closed only after it is joined, so both threads can use
    // the descriptor without a lock. Non-blocking, so neither a wake nor the read that clears it
    // can stall.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Puts a status in place before the thread runs, so the first session has one to send at once.
    publishStatus();
    m_statusTimer.start();
    m_thread = std::thread([this] { run(); });
}

// ---------------------------------------------------------------------------
// The owner's thread

void MqttPublisher::AddPackets(std::span<const DecodedPacket> packets)
{
    AddPackets(packets, {});
}

void MqttPublisher::AddPackets(std::span<const DecodedPacket> packets, std::span<const ValueTexts> texts)
{
    const bool json = m_settings.format == PublishFormat::Json;
    // The packets of one call arrived together: one look at the clock.
    const qint64 now = m_clock();
    // The timer may run late when the owner is busy. An overdue batch is closed first, so the new
    // packets do not join it and make it older still.
    if (m_batcher.Due(now))
        closeBatch();
    for (std::size_t i = 0; i < packets.size(); ++i) {
        // m_texts must stay parallel to the batcher's packets, one entry for each, because
        // JsonBatchPayload gets both. Where the caller gave fewer texts than packets, the missing
        // ones are made here.
        if (json) {
            if (i < texts.size())
                m_texts.push_back(texts[i]);
            else
                m_texts.emplace_back(packets[i].values.data());
        }
        // One call can fill several batches: 1,500 packets into an empty batcher close one of
        // 1,024 and leave 476 in the next.
        if (m_batcher.Add(packets[i], now))
            closeBatch();
    }
    armBatchTimer();
}

void MqttPublisher::FlushDue()
{
    if (m_batcher.Due(m_clock()))
        closeBatch();
    armBatchTimer();
}

void MqttPublisher::armBatchTimer()
{
    if (m_batcher.IsEmpty()) {
        m_batchTimer.stop();
        return;
    }
    // A running timer is left alone even if it was started for an earlier batch. Say that batch
    // began at 0 ms and filled at 20 ms, when the next began: the timer fires at 50 ms, FlushDue
    // finds nothing due, and the timer is set again for the 20 ms left.
    if (m_batchTimer.isActive())
        return;
    // Rounded up to whole milliseconds, so the timer does not fire just before the batch is due:
    // 49.2 ms left gives 50. The lower bound of 1 covers a batch already overdue.
    const qint64 leftMs = (m_batcher.DueAtNs() - m_clock() + 999'999) / 1'000'000;
    m_batchTimer.start(int(qBound<qint64>(1, leftMs, PacketBatcher::MaxAgeNs / 1'000'000)));
}

void MqttPublisher::closeBatch()
{
    if (m_batcher.IsEmpty())
        return;
    // A view into the batcher, valid only until Clear below. The formatting is done before the
    // lock is taken, so the publisher's thread does not wait for it.
    const auto packets = m_batcher.Packets();
    QByteArray payload = m_settings.format == PublishFormat::Json
                             ? JsonBatchPayload(packets, m_texts, m_settings.unixOffsetNs, m_settings.channelUnits)
                             : InfluxBatchPayload(packets, m_settings.unixOffsetNs, m_tags, m_settings.channelUnits);
    bool accepted = true;
    {
        std::lock_guard lock(m_mutex);
        // After Stop nothing goes out any more; that is no full queue.
        if (!m_stopping)
            accepted = m_queue.Push(std::move(payload), packets.size());
    }
    // Cleared together, and also when the queue refused the batch: its packets are not tried
    // again.
    m_batcher.Clear();
    m_texts.clear();
    if (accepted) {
        wake();
    } else if (!m_droppingSaid) {
        // Said once in the publisher's life; later drops show only in the counts.
        m_droppingSaid = true;
        emit droppingBatches();
    }
}

void MqttPublisher::SetCounts(const LogCounts &counts)
{
    m_counts = counts;
}

void MqttPublisher::publishStatus()
{
    // Taken before the lock below, because Stats locks the same mutex and it is not recursive.
    const PublishStats stats = Stats();
    QByteArray status = OnlineStatus(m_settings, m_counts, stats);
    {
        std::lock_guard lock(m_mutex);
        // Replaces a status not yet sent, so after an outage only the newest goes out, not one for
        // each second missed.
        m_status = std::move(status);
    }
    wake();
}

void MqttPublisher::wake()
{
    // There is no descriptor before Start and after Stop. Batches closed before Start just wait in
    // the queue.
    if (m_wakeFd >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }
}

PublishStats MqttPublisher::Stats() const
{
    std::lock_guard lock(m_mutex);
    PublishStats s;
    s.connected = m_sessionUp;
    s.queuedBytes = m_queue.Bytes();
    s.queuedBatches = m_queue.Batches();
    s.publishedBatches = m_queue.DoneBatches();
    s.droppedBatches = m_queue.DroppedBatches();
    s.droppedPackets = m_queue.DroppedPackets();
    return s;
}

bool MqttPublisher::Stop(int waitMs)
{
    if (!m_started)
        return true;
    // Must come before m_stopping is set, since closeBatch discards its payload after that.
    closeBatch();
    m_batchTimer.stop();
    m_statusTimer.stop();
    // The last counts go out with the last status, then the offline word.
    publishStatus();
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopping) {
            m_stopping = true;
            // Measured with MonotonicNs, not m_clock: drainFinished compares it with the same
            // clock, and the caller's clock may have any origin.
            m_drainDeadlineNs = MonotonicNs() + qint64(waitMs) * 1'000'000;
        }
    }
    wake();
    // Blocks the owner until run returns, which can take longer than waitMs: the offline word may
    // wait up to 2 s more for its acknowledgement.
    if (m_thread.joinable())
        m_thread.join();
    m_started = false;
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
        m_wakeFd = -1;
    }
    std::lock_guard lock(m_mutex);
    // The thread is gone, so what is still in the queue will not be sent. At QoS 1 that includes
    // batches handed over but not acknowledged.
    return m_queue.Batches() == 0;
}

// ---------------------------------------------------------------------------
// The publisher's thread

void MqttPublisher::connectCallback(mosquitto *, void *self, int rc)
{
    static_cast<MqttPublisher *>(self)->onConnect(rc);
}
void MqttPublisher::disconnectCallback(mosquitto *, void *self, int rc)
{
    static_cast<MqttPublisher *>(self)->onDisconnect(rc);
}
void MqttPublisher::publishCallback(mosquitto *, void *self, int mid)
{
    static_cast<MqttPublisher *>(self)->onPublish(mid);
}
void MqttPublisher::logCallback(mosquitto *, void *self, int level, const char *text)
{
    // Kept because the library's log often says more than its return code; connectionEnded and
    // startConnecting use it as the detail of a failure.
    if (level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING))
        static_cast<MqttPublisher *>(self)->m_lastLog = QString::fromUtf8(text);
}

void MqttPublisher::report(MqttFailure::Kind kind, const QString &detail, int code)
{
    const MqttFailure f{kind, m_settings.broker.Text(), detail, code};
    // Runs the emit in the owner's event loop, with the failure copied into the call. Slots
    // therefore do not run on the publisher's thread.
    QMetaObject::invokeMethod(this, [this, f] { emit problem(f); }, Qt::QueuedConnection);
}

void MqttPublisher::setUp()
{
    // A fresh session each time: the batches' order and their resending are
    // ours; the library resends only the few in flight.
    m_mosq = mosquitto_new(nullptr, true, this);
    if (m_mosq == nullptr) {
        // Without a client there is nothing to retry. run still loops, idle, until Stop.
        m_final = true;
        report(MqttFailure::Kind::Unreachable, libraryText(MOSQ_ERR_ERRNO), errno);
        return;
    }
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_max_inflight_messages_set(m_mosq, Window + 1); // the batches and one status
    mosquitto_connect_callback_set(m_mosq, connectCallback);
    mosquitto_disconnect_callback_set(m_mosq, disconnectCallback);
    mosquitto_publish_callback_set(m_mosq, publishCallback);
    mosquitto_log_callback_set(m_mosq, logCallback);
    const QByteArray offline = OfflineStatus(m_settings);
    // The will travels in the CONNECT packet, so it has to be set before connecting. It is
    // retained, like the status it replaces.
    mosquitto_will_set(m_mosq, m_statusTopic.constData(), int(offline.size()), offline.constData(), 1, true);
    if (!m_settings.user.isEmpty() || !m_settings.password.isEmpty()) {
        const QByteArray user = m_settings.user.toUtf8();
        mosquitto_username_pw_set(m_mosq, user.constData(),
                                  m_settings.password.isEmpty() ? nullptr : m_settings.password.constData());
    }
    if (m_settings.broker.tls) {
        const QByteArray ca = m_settings.caFile.toLocal8Bit();
        const QByteArray cert = m_settings.certFile.toLocal8Bit();
        const QByteArray key = m_settings.keyFile.toLocal8Bit();
        // Without --cafile the system's authorities: the library wants a
        // folder of them besides the flag, and Debian keeps them here.
        if (ca.isEmpty())
            mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        int rc = mosquitto_tls_set(m_mosq, ca.isEmpty() ? nullptr : ca.constData(),
                                   ca.isEmpty() ? "/etc/ssl/certs" : nullptr,
                                   cert.isEmpty() ? nullptr : cert.constData(),
                                   key.isEmpty() ? nullptr : key.constData(), nullptr);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_tls_opts_set(m_mosq, 1 /* verify the peer */, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            m_final = true;
            report(MqttFailure::Kind::Tls,
                   QStringLiteral("cannot use the certificate files: %1").arg(libraryText(rc)), rc);
        }
    }
}

void MqttPublisher::startConnecting()
{
    const QByteArray host = m_settings.broker.host.toUtf8();
    m_lastLog.clear();
    // Start of the time limit that run checks while no session is up.
    m_attemptNs = MonotonicNs();
    // Asynchronous: the TCP connection and the TLS handshake go on in the
    // loop, where Stop can still end them.
    const int rc = m_firstConnect
                       ? mosquitto_connect_async(m_mosq, host.constData(), m_settings.broker.port, m_settings.keepAliveS)
                       : mosquitto_reconnect_async(m_mosq);
    if (rc == MOSQ_ERR_SUCCESS) {
        // From now on mosquitto_reconnect_async can reuse the host, port and keep-alive the
        // library has stored. While the first call keeps failing, the full connect is repeated.
        m_firstConnect = false;
        // Means an attempt is under way or a session is open. Only m_sessionUp, set by onConnect,
        // says that the broker has accepted us.
        m_socketOpen = true;
        return;
    }
    if (rc == MOSQ_ERR_TLS) {
        m_final = true;
        report(MqttFailure::Kind::Tls, m_lastLog.isEmpty() ? libraryText(rc) : m_lastLog, rc);
        return;
    }
    connectionEnded(rc);
}

void MqttPublisher::connectionEnded(int rc, const QString &why)
{
    // Saved first, since the lock and the calls below may change errno before it is read.
    const int savedErrno = errno;
    bool wasUp;
    {
        std::lock_guard lock(m_mutex);
        wasUp = m_sessionUp;
    }
    // The caller's own words come first, then the system's, then the library's last warning or
    // error, and last the plain text of the code.
    const QString detail = !why.isEmpty()                                      ? why
                           : rc == MOSQ_ERR_ERRNO                              ? QString::fromLocal8Bit(std::strerror(savedErrno))
                           : !m_lastLog.isEmpty() && rc != MOSQ_ERR_CONN_LOST ? m_lastLog
                                                                              : libraryText(rc);
    if (m_socketOpen)
        mosquitto_disconnect(m_mosq);
    m_socketOpen = false;
    {
        std::lock_guard lock(m_mutex);
        m_sessionUp = false;
        // At QoS 0 what the library had not written is gone with the
        // connection; at QoS 1 it resends its own in-flight messages.
        if (m_settings.qos == 0)
            m_queue.ResendUnfinished();
    }
    // The acknowledgement of a status sent on the old connection is no longer waited for;
    // otherwise pump would hold back the next status.
    m_statusMid = -1;
    // onConnect or setUp has already reported a final failure, so no second report follows and no
    // new attempt is planned.
    if (m_final)
        return;
    if (rc == MOSQ_ERR_TLS) {
        m_final = true;
        report(MqttFailure::Kind::Tls, detail, rc);
        return;
    }
    // Failed attempts during one outage stay silent after the first. onConnect clears the flag
    // once a session is up.
    if (!m_outageSaid) {
        m_outageSaid = true;
        report(wasUp ? MqttFailure::Kind::Lost : MqttFailure::Kind::Unreachable, detail,
               rc == MOSQ_ERR_ERRNO ? savedErrno : rc);
    }
    m_backoffNs = m_backoffNs == 0 ? FirstBackoffNs : std::min(m_backoffNs * 2, MaxBackoffNs);
    m_nextAttemptNs = MonotonicNs() + m_backoffNs;
}

void MqttPublisher::onConnect(int rc)
{
    if (rc == 0) {
        {
            std::lock_guard lock(m_mutex);
            m_sessionUp = true;
        }
        m_outageSaid = false;
        // The next outage starts again with the shortest wait.
        m_backoffNs = 0;
        QMetaObject::invokeMethod(this, [this] { emit connected(); }, Qt::QueuedConnection);
        return;
    }
    // 4: bad user name or password, 5: not authorised; neither mends itself.
    // The others (protocol, identifier, server unavailable) may.
    const QString detail = QString::fromUtf8(mosquitto_connack_string(rc));
    if (rc == 4 || rc == 5) {
        m_final = true;
        report(MqttFailure::Kind::Refused, detail, rc);
    } else {
        // Not final: connectionEnded takes this as its detail and plans the next attempt.
        m_lastLog = detail;
    }
}

void MqttPublisher::onDisconnect(int)
{
    // connectionEnded does the work, from the loop that saw the end.
}

void MqttPublisher::onPublish(int mid)
{
    if (m_inPublish) {
        // At QoS 0 the library writes at once and reports before
        // mosquitto_publish has even returned the id.
        m_doneDuringPublish.push_back(mid);
        return;
    }
    published(mid);
}

void MqttPublisher::published(int mid)
{
    // Batches and statuses share the library's message ids, so the status is sorted out first. Any
    // other id goes to the queue, which ignores ids it does not know.
    if (mid == m_statusMid) {
        m_statusMid = -1;
        return;
    }
    std::lock_guard lock(m_mutex);
    m_queue.Done(mid);
    if (m_queue.Batches() == 0)
        m_drained.notify_all();
}

void MqttPublisher::pump()
{
    for (;;) {
        QByteArray payload;
        bool isStatus = false;
        {
            std::lock_guard lock(m_mutex);
            if (!m_sessionUp)
                return;
            // A status goes before the batches, so a long backlog does not delay it, and only one
            // is in flight at a time. The window limits batches alone.
            if (m_statusMid < 0 && !m_status.isEmpty()) {
                payload = std::exchange(m_status, {});
                isStatus = true;
            } else if (m_queue.InFlight() < Window) {
                // The copy shares the bytes with the queue's entry, which stays there until Done.
                // The lock is free again before the library is called.
                if (const QByteArray *next = m_queue.NextUnsent())
                    payload = *next;
            }
        }
        if (payload.isEmpty())
            return;
        int mid = -1;
        // Makes onPublish put ids aside while the call runs, because the queue learns the new id
        // only from MarkSent below.
        m_inPublish = true;
        const int rc = isStatus
                           ? mosquitto_publish(m_mosq, &mid, m_statusTopic.constData(), int(payload.size()),
                                               payload.constData(), 1, true)
                           : mosquitto_publish(m_mosq, &mid, m_packetsTopic.constData(), int(payload.size()),
                                               payload.constData(), m_settings.qos, false);
        m_inPublish = false;
        if (rc != MOSQ_ERR_SUCCESS) {
            m_doneDuringPublish.clear();
            if (!isStatus && rc == MOSQ_ERR_PAYLOAD_SIZE) {
                // The broker's limit is below a batch: nothing will ever
                // carry it. It is dropped like a batch the full queue refused.
                std::lock_guard lock(m_mutex);
                m_queue.MarkSent(-2);
                m_queue.Done(-2);
                continue;
            }
            connectionEnded(rc);
            return;
        }
        if (isStatus) {
            m_statusMid = mid;
        } else {
            std::lock_guard lock(m_mutex);
            m_queue.MarkSent(mid);
        }
        // Now the id is recorded and can be matched. At QoS 0 the batch just sent is usually
        // finished here, which frees its place in the window for the next round.
        for (const int done : std::exchange(m_doneDuringPublish, {}))
            published(done);
    }
}

bool MqttPublisher::drainFinished()
{
    std::lock_guard lock(m_mutex);
    if (!m_stopping)
        return false;
    // After a final failure nothing more can be sent, so the wait ends at once.
    return m_final || m_queue.Batches() == 0 || MonotonicNs() >= m_drainDeadlineNs;
}

void MqttPublisher::run()
{
    // The client is created, used and destroyed on this thread, so m_mosq needs no lock.
    setUp();
    while (!drainFinished()) {
        const qint64 now = MonotonicNs();
        // m_nextAttemptNs starts at 0, so the first attempt is made at once.
        if (!m_final && !m_socketOpen && now >= m_nextAttemptNs)
            startConnecting();
        bool sessionUp;
        {
            std::lock_guard lock(m_mutex);
            sessionUp = m_sessionUp;
        }
        // The library does not limit the whole of TCP, TLS and CONNACK together, so a server that
        // accepts and then says nothing is given up here.
        if (m_socketOpen && !sessionUp && now - m_attemptNs > ConnectTimeoutNs) {
            connectionEnded(MOSQ_ERR_CONN_LOST,
                            QStringLiteral("no answer within %1 s").arg(ConnectTimeoutNs / 1'000'000'000));
            continue;
        }
        pump();

        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {-1, 0, 0}};
        int count = 1;
        // An upper bound even when nothing happens, so that mosquitto_loop_misc below runs often
        // enough to keep the connection alive.
        int timeoutMs = 1000;
        if (m_socketOpen) {
            fds[1].fd = mosquitto_socket(m_mosq);
            // Asks for POLLOUT only when the library has something to write; an idle socket is
            // nearly always writable, and poll would return at once each time.
            fds[1].events = short(POLLIN | (mosquitto_want_write(m_mosq) ? POLLOUT : 0));
            count = fds[1].fd >= 0 ? 2 : 1;
        } else if (!m_final) {
            // Sleeps until the next attempt, a millisecond more to make up for the division: 250
            // ms left gives 251. Longer waits are cut into steps of 1 s.
            timeoutMs = int(std::clamp<qint64>((m_nextAttemptNs - now) / 1000000 + 1, 0, 1000));
        }
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                timeoutMs = std::min(timeoutMs, 50);
        }
        ::poll(fds, nfds_t(count), timeoutMs);
        // One read resets the eventfd's counter, however many wakes it has gathered. Left unread,
        // it would make every later poll return at once.
        if (fds[0].revents & POLLIN) {
            quint64 value;
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &value, sizeof value);
        }
        if (!m_socketOpen)
            continue;
        int rc = MOSQ_ERR_SUCCESS;
        // A hang-up or socket error is read too, so that the library finds the end and returns its
        // code.
        if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            rc = mosquitto_loop_read(m_mosq, 1);
        if (rc == MOSQ_ERR_SUCCESS && count == 2 && (fds[1].revents & POLLOUT))
            rc = mosquitto_loop_write(m_mosq, 1);
        // Sends the keep-alive pings and notices a broker that has stopped answering them.
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_loop_misc(m_mosq);
        if (rc != MOSQ_ERR_SUCCESS)
            connectionEnded(rc);
    }

    // A clean stop: the last status, the offline word (retained, so the
    // will is not needed), then a DISCONNECT.
    bool sessionUp;
    {
        std::lock_guard lock(m_mutex);
        sessionUp = m_sessionUp;
    }
    if (m_mosq && m_socketOpen && sessionUp) {
        // Sends the status Stop prepared, if no earlier one is still in flight.
        pump();
        const QByteArray offline = OfflineStatus(m_settings);
        int mid = -1;
        m_statusMid = -1; // a status still in flight is overtaken by this word
        if (mosquitto_publish(m_mosq, &mid, m_statusTopic.constData(), int(offline.size()),
                                 offline.constData(), 1, true)
                   == MOSQ_ERR_SUCCESS)
            m_statusMid = mid;
        // Give the offline word a moment to be acknowledged.
        const qint64 until = MonotonicNs() + 2'000'000'000;
        // published sets m_statusMid back to -1 when the acknowledgement comes, which ends the
        // loop. Other ids arriving meanwhile still finish their batches.
        while (m_statusMid >= 0 && MonotonicNs() < until) {
            pollfd fd{mosquitto_socket(m_mosq), short(POLLIN | (mosquitto_want_write(m_mosq) ? POLLOUT : 0)), 0};
            if (fd.fd < 0 || ::poll(&fd, 1, 100) < 0)
                break;
            int rc = MOSQ_ERR_SUCCESS;
            if (fd.revents & (POLLIN | POLLHUP | POLLERR))
                rc = mosquitto_loop_read(m_mosq, 1);
            if (rc == MOSQ_ERR_SUCCESS && (fd.revents & POLLOUT))
                rc = mosquitto_loop_write(m_mosq, 1);
            if (rc != MOSQ_ERR_SUCCESS)
                break;
        }
        // A DISCONNECT makes the broker discard the will; the write after it pushes out what the
        // library still holds.
        mosquitto_disconnect(m_mosq);
        mosquitto_loop_write(m_mosq, 1);
    }
    if (m_mosq)
        mosquitto_destroy(m_mosq);
    m_mosq = nullptr;
    m_threadDone = true;
}
