#pragma once

// A real MQTT broker for a test: Debian's mosquitto, started on a free
// loopback port with a configuration file of the test's own in a temporary
// folder, never the machine's broker. And a subscriber on libmosquitto that
// collects what arrives, for the test to wait on.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <mosquitto.h>
#include <mutex>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

inline int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

class MqttBroker {
public:
    static constexpr const char *Program = "/usr/sbin/mosquitto";

    // dir holds the configuration, the persistence file and whatever the
    // test puts there (certificates, a password file).
    explicit MqttBroker(const QString &dir, int port = FreeLoopbackPort()) : m_dir(dir), m_port(port) {}
    ~MqttBroker() { Stop(); }
    MqttBroker(const MqttBroker &) = delete;
    MqttBroker &operator=(const MqttBroker &) = delete;

    static bool Installed() { return QFile::exists(QLatin1String(Program)); }

    // Lines for the listener (TLS, passwords); set before Start.
    QString listenerConfig;

    // Starts the broker, or starts it again on the same port and with the
    // same persistence; waits until it listens. On failure, why says so.
    bool Start(QString *why)
    {
        QFile conf(m_dir + QStringLiteral("/mosquitto.conf"));
        if (!conf.open(QIODevice::WriteOnly)) {
            *why = QStringLiteral("cannot write the configuration");
            return false;
        }
        QString text = QStringLiteral("per_listener_settings false\n"
                                      "persistence true\n"
                                      "persistence_location %1/\n"
                                      "autosave_interval 0\n"
                                      "log_dest stderr\n"
                                      "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n"
                                      "connection_messages true\n"
                                      "user %2\n" // as we are, also as root (it would drop to \"mosquitto\")
                                      "listener %3 127.0.0.1\n")
                           .arg(m_dir, QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name))
                           .arg(m_port);
        if (!listenerConfig.contains(QLatin1String("allow_anonymous")))
            text += QStringLiteral("allow_anonymous true\n");
        text += listenerConfig;
        conf.write(text.toUtf8());
        conf.close();

        m_process.setProcessChannelMode(QProcess::MergedChannels); // its log is on stderr
        // A test that dies takes its broker with it.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_log.clear();
        m_process.start(QLatin1String(Program), {QStringLiteral("-c"), conf.fileName()});
        if (!m_process.waitForStarted(10000)) {
            *why = m_process.errorString();
            return false;
        }
        // "mosquitto version … running" comes once every listener is open.
        QDeadlineTimer deadline(20000);
        while (!m_log.contains("running")) {
            if (m_process.state() != QProcess::Running || deadline.hasExpired()) {
                *why = QStringLiteral("the broker did not start: ") + QString::fromUtf8(m_log);
                return false;
            }
            m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            m_log += m_process.readAll();
        }
        return true;
    }

    // Ends the broker (it saves its persistence) and waits for its end.
    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(20000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        m_log += m_process.readAll();
    }

    int Port() const { return m_port; }
    QByteArray Log()
    {
        m_log += m_process.readAll();
        return m_log;
    }

private:
    QString m_dir;
    int m_port;
    QProcess m_process;
    QByteArray m_log;
};

// A subscriber with a session of its own, on libmosquitto's thread; it
// reconnects by itself when the broker comes back.
class MqttSubscriber {
public:
    // A persistent session (clean_session off) keeps what arrives while the
    // subscriber is away, at QoS 1.
    MqttSubscriber(int port, const QString &topic, const char *clientId = nullptr, int qos = 1)
        : m_topic(topic.toUtf8()), m_qos(qos)
    {
        mosquitto_lib_init();
        m_mosq = mosquitto_new(clientId, clientId == nullptr, this);
        mosquitto_connect_callback_set(m_mosq, [](mosquitto *m, void *self, int rc) {
            auto *s = static_cast<MqttSubscriber *>(self);
            if (rc == 0)
                mosquitto_subscribe(m, nullptr, s->m_topic.constData(), s->m_qos);
        });
        mosquitto_subscribe_callback_set(m_mosq, [](mosquitto *, void *self, int, int, const int *) {
            auto *s = static_cast<MqttSubscriber *>(self);
            std::lock_guard lock(s->m_mutex);
            s->m_subscribed = true;
        });
        mosquitto_message_callback_set(m_mosq, [](mosquitto *, void *self, const mosquitto_message *m) {
            auto *s = static_cast<MqttSubscriber *>(self);
            std::lock_guard lock(s->m_mutex);
            s->m_messages.append({QByteArray(m->topic),
                                  QByteArray(static_cast<const char *>(m->payload), m->payloadlen), m->retain});
        });
        mosquitto_reconnect_delay_set(m_mosq, 1, 1, false);
        mosquitto_connect_async(m_mosq, "127.0.0.1", port, 30);
        mosquitto_loop_start(m_mosq);
    }
    ~MqttSubscriber()
    {
        mosquitto_disconnect(m_mosq);
        mosquitto_loop_stop(m_mosq, false);
        mosquitto_destroy(m_mosq);
    }
    MqttSubscriber(const MqttSubscriber &) = delete;
    MqttSubscriber &operator=(const MqttSubscriber &) = delete;

    struct Message {
        QByteArray topic;
        QByteArray payload;
        bool retained = false;
    };
    bool Subscribed()
    {
        std::lock_guard lock(m_mutex);
        return m_subscribed;
    }
    QList<Message> Messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    qsizetype Count()
    {
        std::lock_guard lock(m_mutex);
        return m_messages.size();
    }

private:
    QByteArray m_topic;
    int m_qos;
    mosquitto *m_mosq = nullptr;
    std::mutex m_mutex;
    bool m_subscribed = false;
    QList<Message> m_messages;
};
