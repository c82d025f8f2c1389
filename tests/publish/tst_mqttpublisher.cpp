// The publisher against a real broker (Debian's mosquitto on a free loopback
// port): every packet arrives in order with its values to the bit in both
// formats, a broker restart loses nothing within the queue's bound and past
// it drops an exact count said once, TLS checks the broker's name, and a
// broker that wants a password refuses a wrong one once.
#include "../MqttBroker.h"
#include "MqttPublisher.h"
#include "PublishStatus.h"
#include "SecretFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <atomic>
#include <bit>
#include <charconv>
#include <fcntl.h>
#include <poll.h>
#include <thread>

namespace {

constexpr qint64 UnixOffsetNs = 1'767'225'600'000'000'000; // 2026-01-01
constexpr int Ceiling = 30000;                              // ms, only ever a ceiling

// A pure function of n: compareWithSent() calls it again instead of keeping what was sent.
DecodedPacket packet(quint64 n)
{
    DecodedPacket p;
    p.number = n;
    p.timeNs = p.readTimeNs = 5'000'000'000 + qint64(n) * 347'222; // 2,880 packets/s
    // Every sample value a 24-bit board gives lands somewhere in here.
    for (int k = 0; k < 8; ++k) {
        // The 64-bit sum is cut to 24 bits and shifted to -8388608 to 8388607. For n = 0, k = 1
        // that is 40503 - 8388608 = -8348105, scaled to about -2.50443.
        const qint32 raw = qint32((n * 2654435761u + quint64(k) * 40503u) % 16777216u) - 8388608;
        p.values[k] = float(double(raw) * 3.0 / 10'000'000.0);
    }
    return p;
}

QList<DecodedPacket> packets(quint64 first, int count)
{
    QList<DecodedPacket> list;
    for (int i = 0; i < count; ++i)
        list << packet(first + quint64(i));
    return list;
}

// Filled message by message by readJson() or readInflux(). The lists mean nothing once problem is
// set, so compareWithSent() checks it first.
struct Received {
    QList<DecodedPacket> packets;
    QList<int> batchSizes;
    QString problem; // empty when every message read cleanly
};

// True only when the whole text is one number in range: "12x" stops before the end and fails, as
// does empty text. from_chars ignores the locale and takes no leading blank or plus sign.
template <typename T>
bool readNumber(QByteArrayView text, T &value)
{
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && !text.isEmpty();
}

// The numbers of one JSON array, as text.
QList<QByteArrayView> jsonArray(QByteArrayView json, const char *key)
{
    const QByteArray start = QByteArray("\"") + key + "\":[";
    const qsizetype from = json.indexOf(start) + start.size();
    const qsizetype to = json.indexOf(']', from);
    QList<QByteArrayView> items;
    // A missing key makes indexOf() return -1, so from falls one short of the start's length; a
    // real find gives at least that length.
    if (from < start.size() || to < 0)
        return items;
    // Runs up to and including the bracket so that the last item, which has no comma after it, is
    // taken too: "1,2]" gives 1, then 2. An empty array gives one empty item, which readNumber()
    // refuses. The items are views into json and live no longer than it.
    for (qsizetype i = from; i <= to;) {
        qsizetype comma = json.indexOf(',', i);
        if (comma < 0 || comma > to)
            comma = to;
        items << json.sliced(i, comma - i);
        i = comma + 1;
    }
    return items;
}

// Microseconds of "seconds.micro" exactly.
bool readUnixMicros(QByteArrayView text, qint64 &us)
{
    const qsizetype dot = text.indexOf('.');
    qint64 s = 0, micro = 0;
    // The fraction must have exactly six digits to count as microseconds. "1767225605.000347"
    // becomes 1767225605 * 1000000 + 347 without passing through a double.
    if (dot < 0 || text.size() - dot - 1 != 6 || !readNumber(text.first(dot), s)
        || !readNumber(text.sliced(dot + 1), micro))
        return false;
    us = s * 1'000'000 + micro;
    return true;
}

void readJson(const QByteArray &json, Received &r)
{
    quint64 first = 0;
    const QByteArrayView firstText = QByteArrayView(json).sliced(9, json.indexOf(',') - 9);
    if (!json.startsWith("{\"first\":") || !readNumber(firstText, first) || !json.endsWith('}')) {
        r.problem = "not a batch: " + json.left(60);
        return;
    }
    const QList<QByteArrayView> times = jsonArray(json, "time");
    QList<QList<QByteArrayView>> channels;
    for (int k = 1; k <= 8; ++k)
        channels << jsonArray(json, QByteArray("ch" + QByteArray::number(k)).constData());
    for (const auto &c : channels)
        if (c.size() != times.size())
            r.problem = "arrays of different lengths";
    r.batchSizes << int(times.size());
    for (qsizetype i = 0; i < times.size(); ++i) {
        DecodedPacket p;
        // Only the first number is in the message; the others follow from the position, so first
        // 1000 and index 3 give 1003.
        p.number = first + quint64(i);
        qint64 us = 0;
        if (!readUnixMicros(times[i], us))
            r.problem = "bad time " + times[i].toByteArray();
        // Stored as the Unix time: the test compares it with what it sent.
        p.readTimeNs = us;
        for (int k = 0; k < 8; ++k)
            if (!readNumber(channels[k][i], p.values[k]))
                r.problem = "bad value " + channels[k][i].toByteArray();
        r.packets << p;
    }
}

void readInflux(const QByteArray &lines, Received &r)
{
    const QList<QByteArray> list = lines.split('\n');
    if (!lines.endsWith('\n')) {
        r.problem = "no LF at the end";
        return;
    }
    // split() leaves an empty item after the final LF, so two lines give three items; the loop
    // below stops before it as well.
    r.batchSizes << int(list.size() - 1);
    // The tags as the publisher escapes them: "test host" has its blank escaped.
    const QByteArray head = "varnel,host=test\\ host,device=ttyTEST0 ";
    for (qsizetype i = 0; i + 1 < list.size(); ++i) {
        // With the tags and their closing blank cut off, one blank is left between fields and
        // time; any other count is a malformed line.
        const QList<QByteArray> parts = list[i].mid(head.size()).split(' ');
        if (!list[i].startsWith(head) || parts.size() != 2) {
            r.problem = "bad line " + list[i];
            return;
        }
        DecodedPacket p;
        const QList<QByteArray> fields = parts[0].split(',');
        // Eight channels and the packet number, nine fields in fixed order. In "packet=42i" the i
        // marks an integer; dropping 7 characters in front and 1 behind leaves 42.
        if (fields.size() != 9 || !fields[8].startsWith("packet=") || !fields[8].endsWith('i')
            || !readNumber(QByteArrayView(fields[8]).sliced(7).chopped(1), p.number)) {
            r.problem = "bad fields " + parts[0];
            return;
        }
        for (int k = 0; k < 8; ++k) {
            const QByteArray name = "ch" + QByteArray::number(k + 1) + '=';
            if (!fields[k].startsWith(name) || !readNumber(QByteArrayView(fields[k]).sliced(name.size()), p.values[k]))
                r.problem = "bad field " + fields[k];
        }
        qint64 ns = 0;
        if (!readNumber(QByteArrayView(parts[1]), ns))
            r.problem = "bad time " + parts[1];
        // Full nanoseconds here, where readJson() stores microseconds; compareWithSent() converts
        // by format.
        p.readTimeNs = ns;
        r.packets << p;
    }
}

// Every message in arrival order. A batch that comes twice (QoS 1 is at least
// once: a broker stopped before its acknowledgement left gets it again) is
// taken once; any other overlap or gap shows in the numbers.
Received readAll(const QList<MqttSubscriber::Message> &messages, PublishFormat format)
{
    Received r;
    QSet<QByteArray> seen;
    for (const auto &m : messages) {
        // Compared by whole payload: a resent batch is byte for byte the same, while two different
        // batches differ at least in their packet numbers.
        if (seen.contains(m.payload))
            continue;
        seen.insert(m.payload);
        if (format == PublishFormat::Json)
            readJson(m.payload, r);
        else
            readInflux(m.payload, r);
        // Later messages are not read, so they can't replace the problem of the first bad one.
        if (!r.problem.isEmpty())
            break;
    }
    return r;
}

// What the subscriber must have seen for packets [first, first + count).
void compareWithSent(const Received &r, quint64 first, qsizetype count, PublishFormat format)
{
    // A failed check here returns from this helper only; the calling test goes on, already marked
    // as failed.
    QVERIFY2(r.problem.isEmpty(), qPrintable(r.problem));
    QCOMPARE(r.packets.size(), count);
    for (qsizetype i = 0; i < count; ++i) {
        const DecodedPacket sent = packet(first + quint64(i));
        const DecodedPacket &got = r.packets[i];
        QCOMPARE(got.number, sent.number);
        const qint64 unixNs = sent.timeNs + UnixOffsetNs;
        // JSON carries microseconds, cut and not rounded: packet 1 is sent at 5000347222 ns, and
        // its last 222 ns are lost. Influx lines carry the full nanoseconds.
        QCOMPARE(got.readTimeNs, format == PublishFormat::Json ? unixNs / 1000 : unixNs);
        for (int k = 0; k < 8; ++k)
            QCOMPARE(std::bit_cast<quint32>(got.values[k]), std::bit_cast<quint32>(sent.values[k]));
    }
    for (const int size : r.batchSizes)
        QVERIFY(size >= 1 && size <= PacketBatcher::MaxPackets);
}

// Common settings for the tests. The blank in host makes the Influx tag escaping matter, and
// readInflux() expects deviceName, not the device path, in the tag; the status tests expect the
// path.
MqttSettings settings(const QString &url, const QString &prefix, PublishFormat format = PublishFormat::Json,
                      int qos = 1)
{
    MqttSettings s;
    const QString why = ParseBrokerUrl(url, s.broker);
    Q_ASSERT(why.isEmpty());
    s.topicPrefix = prefix;
    s.format = format;
    s.qos = qos;
    s.host = QStringLiteral("test host");
    s.device = QStringLiteral("/dev/ttyTEST0");
    s.deviceName = QStringLiteral("ttyTEST0");
    s.lineSettings = QStringLiteral("921600 8N1");
    for (int k = 1; k <= 8; ++k)
        s.channelNames << QStringLiteral("Channel%1").arg(k);
    s.unixOffsetNs = UnixOffsetNs;
    return s;
}

QString local(int port)
{
    return QStringLiteral("mqtt://127.0.0.1:%1").arg(port);
}

// A clock the test moves by hand.
struct TestClock {
    qint64 now = 0;
    MqttPublisher::Clock fn()
    {
        // The function reads this object on each call, so the clock must outlive the publisher;
        // the tests declare it first.
        return [this] { return now; };
    }
};

// Feeds packets in reads of varying size; the clock moves `step` per packet.
void feed(MqttPublisher &pub, TestClock &clock, const QList<DecodedPacket> &all, qint64 step)
{
    // n runs 1, 2, up to 173 and then starts again at 1, so batch ends fall at varying places
    // within reads. The last read is cut to what is left.
    for (qsizetype i = 0, n = 1; i < all.size(); i += n, n = n % 173 + 1) {
        const auto part = std::span(all).subspan(i, std::min<qsizetype>(n, all.size() - i));
        // The clock moves for the whole read before the publisher gets it, as if the packets had
        // come in together at its end.
        clock.now += step * qint64(part.size());
        pub.AddPackets(part);
    }
}

bool runTool(const QString &program, const QStringList &args, QString *err)
{
    QProcess p;
    p.start(program, args);
    // False also when the program can't be started. err is written only on failure and gets the
    // command line with the program's error output.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        *err = program + u' ' + args.join(u' ') + u'\n' + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

// A TCP relay between the publisher and the broker whose link the test can
// cut, as a pulled cable or a crashed host would: the broker sees its end
// reset without a DISCONNECT.
class CuttableLink {
public:
    // Binds to port 0, so the kernel picks a free one, which getsockname() reads back. The thread
    // starts last, when the sockets and the stop pipe it uses exist; a connection made before it
    // accepts waits in the listen queue.
    explicit CuttableLink(int brokerPort) : m_brokerPort(brokerPort)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        ::listen(m_listen, 1);
        ::pipe2(m_stop, O_CLOEXEC);
        m_thread = std::thread([this] { relay(); });
    }
    // Cut() wakes the thread out of poll(); only after join() may the descriptors be closed, since
    // relay() can still be using them until then.
    ~CuttableLink()
    {
        Cut();
        m_thread.join();
        ::close(m_listen);
        ::close(m_stop[0]);
        ::close(m_stop[1]);
    }
    int Port() const { return m_port; }
    // Resets the broker's side of the connection and accepts no other.
    void Cut()
    {
        // The exchange lets one byte be written however often Cut() is called, as by a test and
        // then the destructor. relay() never reads the byte, so the pipe stays readable and a
        // later poll() sees it too.
        if (!m_cut.exchange(true))
            [[maybe_unused]] auto n = ::write(m_stop[1], "x", 1);
    }

private:
    // Waits for one client, connects to the broker, then copies bytes both ways until either side
    // ends or Cut() is called. One connection is all it serves: the publisher's retries after a
    // cut find no relay.
    void relay()
    {
        pollfd first[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(first, 2, -1) <= 0 || first[1].revents)
            return;
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        const int broker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(m_brokerPort));
        if (::connect(broker, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
            char buf[65536];
            for (;;) {
                pollfd fds[3] = {{client, POLLIN, 0}, {broker, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
                if (::poll(fds, 3, -1) <= 0 || fds[2].revents)
                    break;
                // One direction a round; the other stays ready for the next poll(). A hang-up or
                // error sets revents too, and the read that follows returns 0 or less once no data
                // is left, which ends the loop.
                const int from = fds[0].revents ? client : broker;
                const ssize_t n = ::read(from, buf, sizeof buf);
                if (n <= 0 || ::write(from == client ? broker : client, buf, size_t(n)) != n)
                    break;
            }
        }
        // A reset, not an orderly close.
        const linger hard{1, 0};
        ::setsockopt(broker, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(broker);
        ::close(client);
    }

    int m_brokerPort;
    int m_port = 0;
    int m_listen = -1;
    // Pipe: relay() polls the first end, Cut() writes to the second.
    int m_stop[2] = {-1, -1};
    std::atomic<bool> m_cut = false;
    std::thread m_thread;
};

} // namespace

// Each test starts a broker of its own; a slot named with _data gives the rows for the test of the
// same name.
class TestMqttPublisher : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void deliversEveryPacketInOrder_data();
    void deliversEveryPacketInOrder();
    void statusIsRetainedAndEndsOffline();
    void lastWillSaysOfflineWhenTheLinkDies();
    void brokerRestartLosesNothingWithinTheBound();
    void fullQueueDropsAnExactCountSaidOnce();
    void tlsChecksTheBrokersName_data();
    void tlsChecksTheBrokersName();
    void passwordRefusedOnceThenAccepted();

private:
    // Starts a broker in its own folder.
    std::unique_ptr<MqttBroker> startBroker(const QString &config = {});
    QTemporaryDir m_dir;
    int m_brokers = 0;
};

void TestMqttPublisher::initTestCase()
{
    QVERIFY2(MqttBroker::Installed(), "mosquitto is missing: run tools/install-deps.sh");
    QVERIFY(m_dir.isValid());
}

std::unique_ptr<MqttBroker> TestMqttPublisher::startBroker(const QString &config)
{
    // The counter is raised first, so the folders are broker1, broker2 and so on, and no broker
    // finds files another one left.
    const QString dir = m_dir.filePath(QStringLiteral("broker%1").arg(++m_brokers));
    QDir().mkpath(dir);
    auto broker = std::make_unique<MqttBroker>(dir);
    broker->listenerConfig = config;
    QString why;
    if (!broker->Start(&why)) {
        qWarning("%s", qPrintable(why));
        return nullptr;
    }
    return broker;
}

void TestMqttPublisher::deliversEveryPacketInOrder_data()
{
    QTest::addColumn<PublishFormat>("format");
    QTest::addColumn<int>("qos");
    QTest::newRow("json qos 1") << PublishFormat::Json << 1;
    QTest::newRow("json qos 0") << PublishFormat::Json << 0;
    QTest::newRow("influx qos 1") << PublishFormat::Influx << 1;
    QTest::newRow("influx qos 0") << PublishFormat::Influx << 0;
}

void TestMqttPublisher::deliversEveryPacketInOrder()
{
    QFETCH(PublishFormat, format);
    QFETCH(int, qos);
    auto broker = startBroker();
    QVERIFY(broker);
    // Subscribed before the publisher starts, so no batch can pass before the subscriber listens.
    MqttSubscriber sub(broker->Port(), "lab/board/packets");
    QTRY_VERIFY_WITH_TIMEOUT(sub.Subscribed(), Ceiling);

    TestClock clock;
    MqttPublisher pub(settings(local(broker->Port()), "lab/board", format, qos), clock.fn());
    QSignalSpy connected(&pub, &MqttPublisher::connected);
    QSignalSpy problems(&pub, &MqttPublisher::problem);
    pub.Start();
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, Ceiling);

    // A still clock closes batches by their 1,024 packets, a running one
    // (0.1 ms a packet) by their 50 ms; the timer closes the last.
    const int count = 12'000;
    const QList<DecodedPacket> all = packets(0, count);
    feed(pub, clock, all.first(6000), 0);
    feed(pub, clock, all.sliced(6000), 100'000);
    // This clock doesn't move by itself, so without the step the last, partly filled batch would
    // never grow old enough to close.
    clock.now += PacketBatcher::MaxAgeNs;
    QTRY_COMPARE_WITH_TIMEOUT(pub.Stats().queuedBatches, 0, Ceiling);
    QVERIFY(pub.Stop(Ceiling));
    // An empty queue says the publisher is done, not that the broker has passed everything on, so
    // the subscriber's count is awaited as well.
    QTRY_COMPARE_WITH_TIMEOUT(readAll(sub.Messages(), format).packets.size(), count, Ceiling);

    const Received r = readAll(sub.Messages(), format);
    compareWithSent(r, 0, count, format);
    QVERIFY(r.batchSizes.contains(PacketBatcher::MaxPackets));
    QVERIFY(r.batchSizes.contains(501)); // 50 ms at 0.1 ms a packet
    QCOMPARE(problems.count(), 0);
    QCOMPARE(pub.Stats().droppedBatches, 0u);
}

void TestMqttPublisher::statusIsRetainedAndEndsOffline()
{
    auto broker = startBroker();
    QVERIFY(broker);
    MqttPublisher pub(settings(local(broker->Port()), "lab/board"));
    QSignalSpy connected(&pub, &MqttPublisher::connected);
    pub.Start();
    pub.SetCounts({123, 4, 5678});
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, Ceiling);

    // A subscriber that comes later finds the retained status.
    MqttSubscriber late(broker->Port(), "lab/board/status");
    QTRY_VERIFY_WITH_TIMEOUT(late.Count() > 0, Ceiling);
    const auto first = late.Messages().first();
    // MQTT sets this flag on a stored message handed to a new subscription.
    QVERIFY(first.retained);
    const QJsonObject online = QJsonDocument::fromJson(first.payload).object();
    QCOMPARE(online["online"].toBool(), true);
    QCOMPARE(online["device"].toString(), QStringLiteral("/dev/ttyTEST0"));
    QCOMPARE(online["settings"].toString(), QStringLiteral("921600 8N1"));
    QCOMPARE(online["channels"].toArray().at(7).toObject()["name"].toString(), QStringLiteral("Channel8"));
    QVERIFY(online["queue"].toObject().contains("dropped_batches"));
    // Once a second, with the counts the owner gave.
    QTRY_VERIFY_WITH_TIMEOUT(late.Count() >= 2, Ceiling);
    QCOMPARE(QJsonDocument::fromJson(late.Messages().last().payload).object()["counts"].toObject()["packets"].toInt(),
             123);

    pub.Stop(Ceiling);
    // toBool(true) takes a missing or malformed "online" as true, so only an explicit false ends
    // the wait.
    QTRY_VERIFY_WITH_TIMEOUT(
        !QJsonDocument::fromJson(late.Messages().last().payload).object()["online"].toBool(true), Ceiling);
    // A broker keeps one retained message a topic, so a newcomer's first message shows whether the
    // offline status replaced the online one.
    MqttSubscriber after(broker->Port(), "lab/board/status");
    QTRY_VERIFY_WITH_TIMEOUT(after.Count() > 0, Ceiling);
    QCOMPARE(QJsonDocument::fromJson(after.Messages().first().payload).object()["online"].toBool(true), false);
}

void TestMqttPublisher::lastWillSaysOfflineWhenTheLinkDies()
{
    auto broker = startBroker();
    QVERIFY(broker);
    MqttSubscriber status(broker->Port(), "lab/will/status");
    QTRY_VERIFY_WITH_TIMEOUT(status.Subscribed(), Ceiling);
    auto link = std::make_unique<CuttableLink>(broker->Port());
    // Connects through the link, while both subscribers go straight to the broker and outlast the
    // cut.
    MqttPublisher pub(settings(local(link->Port()), "lab/will"));
    QSignalSpy connected(&pub, &MqttPublisher::connected);
    pub.Start();
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, Ceiling);
    QTRY_VERIFY_WITH_TIMEOUT(status.Count() > 0, Ceiling);
    QVERIFY(QJsonDocument::fromJson(status.Messages().last().payload).object()["online"].toBool());

    // The publisher gets no chance to send an offline status itself, so what comes now is the will
    // the broker was given at connect.
    link->Cut();
    QTRY_VERIFY_WITH_TIMEOUT(
        !QJsonDocument::fromJson(status.Messages().last().payload).object()["online"].toBool(true), Ceiling);
    // Retained: a subscriber that comes later learns it too.
    MqttSubscriber later(broker->Port(), "lab/will/status");
    QTRY_VERIFY_WITH_TIMEOUT(later.Count() > 0, Ceiling);
    const QJsonObject will = QJsonDocument::fromJson(later.Messages().first().payload).object();
    QCOMPARE(will["online"].toBool(true), false);
    QCOMPARE(will["device"].toString(), QStringLiteral("/dev/ttyTEST0"));
    pub.Stop(0);
}

void TestMqttPublisher::brokerRestartLosesNothingWithinTheBound()
{
    auto broker = startBroker();
    QVERIFY(broker);
    // The third argument, a fixed name, is given only here and in the full-queue test: both stop
    // the broker under a subscriber that must still get everything sent later.
    MqttSubscriber sub(broker->Port(), "lab/board/packets", "varnel-test-restart");
    QTRY_VERIFY_WITH_TIMEOUT(sub.Subscribed(), Ceiling);

    TestClock clock;
    MqttPublisher pub(settings(local(broker->Port()), "lab/board"), clock.fn());
    QSignalSpy connected(&pub, &MqttPublisher::connected);
    QSignalSpy problems(&pub, &MqttPublisher::problem);
    pub.Start();
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, Ceiling);

    const QList<DecodedPacket> all = packets(0, 9000);
    feed(pub, clock, all.first(3000), 100'000);
    clock.now += PacketBatcher::MaxAgeNs;
    // Closes the aged batch at once, so all 3000 packets are out before the broker stops.
    pub.FlushDue();
    QTRY_COMPARE_WITH_TIMEOUT(readAll(sub.Messages(), PublishFormat::Json).packets.size(), 3000, Ceiling);

    broker->Stop();
    QTRY_COMPARE_WITH_TIMEOUT(problems.count(), 1, Ceiling);
    // Lost, because the connection had been up; the full-queue test, which never got one, expects
    // Unreachable.
    QCOMPARE(problems.at(0).at(0).value<MqttFailure>().kind, MqttFailure::Kind::Lost);
    feed(pub, clock, all.sliced(3000), 100'000);
    clock.now += PacketBatcher::MaxAgeNs;
    pub.FlushDue();
    // 6000 packets at 0.1 ms are 600 ms, about 12 batches of 50 ms; closing by 1,024 packets alone
    // would give 6.
    QVERIFY(pub.Stats().queuedBatches > 10);

    QString why;
    // The publisher's address is fixed, so the broker has to return on the same port for the
    // second connection to come.
    QVERIFY2(broker->Start(&why), qPrintable(why));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 2, Ceiling);
    QTRY_COMPARE_WITH_TIMEOUT(pub.Stats().queuedBatches, 0, Ceiling);
    QTRY_COMPARE_WITH_TIMEOUT(readAll(sub.Messages(), PublishFormat::Json).packets.size(), 9000, Ceiling);
    compareWithSent(readAll(sub.Messages(), PublishFormat::Json), 0, 9000, PublishFormat::Json);
    QCOMPARE(problems.count(), 1); // one outage, said once however often it retried
    QCOMPARE(pub.Stats().droppedBatches, 0u);
    pub.Stop(Ceiling);
}

void TestMqttPublisher::fullQueueDropsAnExactCountSaidOnce()
{
    // The subscriber's session is made while the broker runs; then the
    // broker is away while the publisher starts and fills its queue.
    auto broker = startBroker();
    QVERIFY(broker);
    auto sub = std::make_unique<MqttSubscriber>(broker->Port(), "lab/board/packets", "varnel-test-full");
    QTRY_VERIFY_WITH_TIMEOUT(sub->Subscribed(), Ceiling);
    broker->Stop();

    // Room for exactly three full batches.
    const QList<DecodedPacket> all = packets(0, 10 * PacketBatcher::MaxPackets);
    qint64 room = 0;
    for (int b = 0; b < 3; ++b)
        room += JsonBatchPayload(std::span(all).subspan(b * PacketBatcher::MaxPackets, PacketBatcher::MaxPackets),
                                 UnixOffsetNs)
                    .size();
    MqttSettings s = settings(local(broker->Port()), "lab/board");
    s.queueBytes = room + 100; // the fourth batch is nearly as big as any
    TestClock clock;
    MqttPublisher pub(s, clock.fn());
    QSignalSpy connected(&pub, &MqttPublisher::connected);
    QSignalSpy problems(&pub, &MqttPublisher::problem);
    QSignalSpy dropping(&pub, &MqttPublisher::droppingBatches);
    pub.Start();
    // All ten batches go in within one call, and the counts are read while the broker is still
    // away, so nothing can have been sent: three fit and seven drop, at 1,024 packets each 7168
    // packets.
    pub.AddPackets(all);
    QCOMPARE(pub.Stats().queuedBatches, 3);
    QCOMPARE(pub.Stats().droppedBatches, 7u);
    QCOMPARE(pub.Stats().droppedPackets, 7u * PacketBatcher::MaxPackets);
    QTRY_COMPARE_WITH_TIMEOUT(dropping.count(), 1, Ceiling);
    QTRY_COMPARE_WITH_TIMEOUT(problems.count(), 1, Ceiling);
    QCOMPARE(problems.at(0).at(0).value<MqttFailure>().kind, MqttFailure::Kind::Unreachable);

    QString why;
    QVERIFY2(broker->Start(&why), qPrintable(why));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, Ceiling);
    QTRY_COMPARE_WITH_TIMEOUT(readAll(sub->Messages(), PublishFormat::Json).packets.size(),
                              3 * PacketBatcher::MaxPackets, Ceiling);
    // Packets 0 to 3 * MaxPackets - 1: the queue kept the oldest batches and turned away the
    // newest.
    compareWithSent(readAll(sub->Messages(), PublishFormat::Json), 0, 3 * PacketBatcher::MaxPackets,
                    PublishFormat::Json);
    QCOMPARE(dropping.count(), 1);
    QCOMPARE(pub.Stats().droppedBatches, 7u);
    pub.Stop(Ceiling);
}

void TestMqttPublisher::tlsChecksTheBrokersName_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("withCa");
    QTest::addColumn<bool>("connects");
    QTest::newRow("right name") << "localhost" << true << true;
    QTest::newRow("name mismatch") << "127.0.0.1" << true << false;
    QTest::newRow("not a CA the system trusts") << "localhost" << false << false;
}

void TestMqttPublisher::tlsChecksTheBrokersName()
{
    QFETCH(QString, host);
    QFETCH(bool, withCa);
    QFETCH(bool, connects);

    // A CA of the test's own, and the broker's certificate for "localhost".
    const QString dir = m_dir.filePath("tls");
    // Made by the first row that runs and shared by the others. server.crt is the last file made,
    // so it stands for the whole set.
    if (!QFile::exists(dir + "/server.crt")) {
        QDir().mkpath(dir);
        QFile ext(dir + "/ext");
        QVERIFY(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=DNS:localhost\n");
        ext.close();
        QString err;
        const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        QVERIFY2(runTool("openssl", QStringList{"req", "-x509"} + ec
                                        + QStringList{"-keyout", dir + "/ca.key", "-out", dir + "/ca.crt", "-days",
                                                      "2", "-subj", "/CN=Varnel test CA"},
                         &err),
                 qPrintable(err));
        QVERIFY2(runTool("openssl", QStringList{"req"} + ec
                                        + QStringList{"-keyout", dir + "/server.key", "-out", dir + "/server.csr",
                                                      "-subj", "/CN=localhost"},
                         &err),
                 qPrintable(err));
        // x509 -req takes extensions from the file named here, which is how the alternative name
        // gets into the certificate.
        QVERIFY2(runTool("openssl", {"x509", "-req", "-in", dir + "/server.csr", "-CA", dir + "/ca.crt", "-CAkey",
                                     dir + "/ca.key", "-CAcreateserial", "-out", dir + "/server.crt", "-days", "2",
                                     "-extfile", dir + "/ext"},
                         &err),
                 qPrintable(err));
    }
    auto broker = startBroker(QStringLiteral("cafile %1/ca.crt\ncertfile %1/server.crt\nkeyfile %1/server.key\n").arg(dir));
    QVERIFY(broker);

    MqttSettings s = settings(QStringLiteral("mqtts://%1:%2").arg(host).arg(broker->Port()), "lab/tls");
    if (withCa)
        s.caFile = dir + "/ca.crt";
    MqttPublisher pub(s);
    QSignalSpy connected(&pub, &MqttPublisher::connected);
    QSignalSpy problems(&pub, &MqttPublisher::problem);
    pub.Start();
    if (connects) {
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, Ceiling);
        QCOMPARE(problems.count(), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(problems.count(), 1, Ceiling);
        const MqttFailure f = problems.at(0).at(0).value<MqttFailure>();
        QCOMPARE(f.kind, MqttFailure::Kind::Tls);
        QCOMPARE(f.broker, s.broker.Text());
        // OpenSSL's words, the same for a wrong name and for an unknown issuer.
        QVERIFY2(f.detail.contains("certificate verify failed"), qPrintable(f.detail));
        // Final: no second try, so no second line.
        QVERIFY(pub.Stop(Ceiling) || true);
        QCOMPARE(problems.count(), 1);
        QCOMPARE(connected.count(), 0);
    }
}

void TestMqttPublisher::passwordRefusedOnceThenAccepted()
{
    const QString dir = m_dir.filePath("auth");
    QDir().mkpath(dir);
    QString err;
    QVERIFY2(runTool("mosquitto_passwd", {"-b", "-c", dir + "/passwd", "logger", "right horse"}, &err), qPrintable(err));
    // With anonymous clients shut out, a connection proves that the password was taken.
    auto broker = startBroker(QStringLiteral("allow_anonymous false\npassword_file %1/passwd\n").arg(dir));
    QVERIFY(broker);

    {
        MqttSettings s = settings(local(broker->Port()), "lab/auth");
        s.user = "logger";
        s.password = "wrong horse";
        MqttPublisher pub(s);
        QSignalSpy connected(&pub, &MqttPublisher::connected);
        QSignalSpy problems(&pub, &MqttPublisher::problem);
        pub.Start();
        QTRY_COMPARE_WITH_TIMEOUT(problems.count(), 1, Ceiling);
        const MqttFailure f = problems.at(0).at(0).value<MqttFailure>();
        QCOMPARE(f.kind, MqttFailure::Kind::Refused);
        QCOMPARE(f.broker, local(broker->Port()) );
        pub.Stop(Ceiling);
        // Still one after Stop(): the refusal wasn't followed by a second try that reported again.
        QCOMPARE(problems.count(), 1);
        QCOMPARE(connected.count(), 0);
    }
    {
        const QString file = dir + "/password";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Written with a final LF, as an editor leaves it; the login below works only if
        // ReadSecretFile() leaves the LF out.
        f.write("right horse\n");
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        const SecretFile secret = ReadSecretFile(file);
        QCOMPARE(secret.problem, SecretFile::Problem::None);
        MqttSettings s = settings(local(broker->Port()), "lab/auth");
        s.user = "logger";
        s.password = secret.secret;
        MqttPublisher pub(s);
        QSignalSpy connected(&pub, &MqttPublisher::connected);
        QSignalSpy problems(&pub, &MqttPublisher::problem);
        pub.Start();
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, Ceiling);
        QCOMPARE(problems.count(), 0);
        pub.Stop(Ceiling);

        // The same file and contents; only the permission differs, so the problem reported can
        // come from nothing else.
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        QCOMPARE(ReadSecretFile(file).problem, SecretFile::Problem::ReadableByOthers);
    }
}

QTEST_GUILESS_MAIN(TestMqttPublisher)
#include "tst_mqttpublisher.moc"
