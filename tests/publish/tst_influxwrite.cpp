// The line-protocol batches as InfluxDB takes them: written through its HTTP
// write endpoint (Debian's influxd, started by the test on free loopback
// ports with a configuration of its own), every packet reads back with its
// time, number, tags and values; none overwrote another.
#include "../MqttBroker.h"
#include "BatchPayload.h"
#include "PacketBatcher.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <bit>
#include <signal.h>
#include <sys/prctl.h>

namespace {

// Milliseconds; an upper bound for the waits on the server, which end as soon as the awaited event
// comes.
constexpr int Ceiling = 60000;
constexpr qint64 UnixOffsetNs = 1'767'225'600'000'000'000;

// The same n gives the same packet. The product is taken in 64 bits, and the sample wraps into
// -8388608 to 8388607 before scaling: n = 0, k = 1 gives 97 - 8388608 = -8388511, about -2.51655.
DecodedPacket packet(quint64 n)
{
    DecodedPacket p;
    p.number = n;
    // 3 Mbit/s: packets 93.3 µs apart, closer than InfluxDB's default
    // precision would keep apart.
    p.timeNs = p.readTimeNs = 1'000'000'000 + qint64(n) * 93'334;
    for (int k = 0; k < 8; ++k)
        p.values[k] = float(double(qint32((n * 2654435761u + quint64(k) * 97u) % 16777216u) - 8388608) * 3e-7);
    return p;
}

// One HTTP/1.0 exchange; the response's status line and body.
struct Response {
    int status = 0;
    QByteArray body;
};

// Sends the whole request, then reads until the server closes the connection, which marks the end
// of an HTTP/1.0 reply. The target goes out as given, so callers percent-encode blanks. A failed
// connect leaves status 0, which no caller accepts.
Response http(int port, const QByteArray &method, const QByteArray &target, const QByteArray &body = {})
{
    Response r;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return r;
    }
    const QByteArray request = method + ' ' + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: "
                               + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    for (qsizetype done = 0; done < request.size();) {
        const ssize_t n = ::write(fd, request.constData() + done, size_t(request.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    QByteArray all;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        all.append(buf, n);
    ::close(fd);
    const qsizetype headEnd = all.indexOf("\r\n\r\n");
    // "HTTP/1.0 " is 9 characters, so the three after it are the code, such as 204; an empty reply
    // converts to 0.
    r.status = all.mid(9, 3).toInt();
    r.body = headEnd < 0 ? QByteArray() : all.mid(headEnd + 4);
    return r;
}

} // namespace

class TestInfluxWrite : public QObject {
    Q_OBJECT
private slots:
    void everyPacketReadsBack();
};

void TestInfluxWrite::everyPacketReadsBack()
{
    const QString influxd = QStringLiteral("/usr/bin/influxd");
    QVERIFY2(QFile::exists(influxd), "influxdb is missing: run tools/install-deps.sh");
    QTemporaryDir dir;
    const int httpPort = FreeLoopbackPort();
    const int rpcPort = FreeLoopbackPort();
    QFile conf(dir.filePath("influxdb.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // arg() fills the lowest-numbered marker left, at each place it stands, so the calls go RPC
    // port, HTTP port, folder although %3 comes before %2 in the text.
    conf.write(QStringLiteral("reporting-enabled = false\n"
                              "bind-address = \"127.0.0.1:%1\"\n"
                              "[meta]\n  dir = \"%3/meta\"\n"
                              "[data]\n  dir = \"%3/data\"\n  wal-dir = \"%3/wal\"\n  query-log-enabled = false\n"
                              "[monitor]\n  store-enabled = false\n"
                              "[subscriber]\n  enabled = false\n"
                              "[continuous_queries]\n  enabled = false\n"
                              "[http]\n  bind-address = \"127.0.0.1:%2\"\n  log-enabled = false\n")
                   .arg(rpcPort)
                   .arg(httpPort)
                   .arg(dir.path())
                   .toUtf8());
    conf.close();

    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }); // ends with the test
    server.start(influxd, {"run", "-config", conf.fileName()});
    QVERIFY(server.waitForStarted(Ceiling));
    QByteArray log;
    QDeadlineTimer deadline(Ceiling);
    // The log is gathered across reads because the awaited words can be split between two of them.
    // A server that exits early fails the check at once and shows its log.
    while (!log.contains("Listening on HTTP")) {
        QVERIFY2(server.state() == QProcess::Running && !deadline.hasExpired(), log.constData());
        server.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        log += server.readAll();
    }

    QCOMPARE(http(httpPort, "POST", "/query?q=CREATE%20DATABASE%20lab").status, 200);
    const int count = 5000;
    QList<DecodedPacket> sent;
    for (int n = 0; n < count; ++n)
        sent << packet(quint64(n));
    const InfluxTags tags(QStringLiteral("lab pc"), QStringLiteral("ttyUSB0"));
    // The last batch takes what remains: at 1,024 packets a batch, 5000 packets make four full
    // ones and one of 904.
    for (qsizetype i = 0; i < sent.size(); i += PacketBatcher::MaxPackets) {
        const auto batch = std::span(sent).subspan(i, std::min<qsizetype>(PacketBatcher::MaxPackets, sent.size() - i));
        const Response w = http(httpPort, "POST", "/write?db=lab&precision=ns", InfluxBatchPayload(batch, UnixOffsetNs, tags));
        QVERIFY2(w.status == 204, w.body.constData());
    }

    // epoch=ns asks for integer nanoseconds instead of date text; the order by time lets row i be
    // compared with packet i.
    const Response q = http(httpPort, "GET",
                            "/query?db=lab&epoch=ns&q=SELECT%20*%20FROM%20varnel%20ORDER%20BY%20time%20ASC");
    QCOMPARE(q.status, 200);
    const QJsonObject series = QJsonDocument::fromJson(q.body)
                                   .object()["results"].toArray().at(0).toObject()["series"].toArray().at(0).toObject();
    QStringList columns;
    for (const QJsonValue c : series["columns"].toArray())
        columns << c.toString();
    // The checks by index below rest on this order: 1 to 8 channels, 9 device, 10 host, 11 packet
    // number.
    QCOMPARE(columns, QStringList({"time", "ch1", "ch2", "ch3", "ch4", "ch5", "ch6", "ch7", "ch8", "device", "host",
                                   "packet"}));
    const QJsonArray rows = series["values"].toArray();
    // InfluxDB overwrites a point with the same tags and time, so two packets falling on one
    // timestamp would show here as a missing row.
    QCOMPARE(rows.size(), count);
    // The times as the text says them: a JSON double holds only 2^53.
    QList<qint64> times;
    // Digits that directly follow a bracket and end at a comma are the first value of a row, its
    // time.
    for (const QRegularExpressionMatch &m : QRegularExpression(QStringLiteral("\\[(\\d+),"))
                                                .globalMatch(QString::fromUtf8(q.body)))
        times << m.captured(1).toLongLong();
    QCOMPARE(times.size(), count);
    for (int i = 0; i < count; ++i) {
        const QJsonArray row = rows.at(i).toArray();
        QCOMPARE(times[i], sent[i].timeNs + UnixOffsetNs);
        QCOMPARE(row.at(11).toInteger(), qint64(sent[i].number));
        QCOMPARE(row.at(9).toString(), QStringLiteral("ttyUSB0"));
        QCOMPARE(row.at(10).toString(), QStringLiteral("lab pc"));
        // QCOMPARE on floats allows a small difference; comparing the bit patterns as integers
        // does not.
        for (int k = 0; k < 8; ++k)
            QCOMPARE(std::bit_cast<quint32>(float(row.at(1 + k).toDouble())), std::bit_cast<quint32>(sent[i].values[k]));
    }
    // Waits for the server's orderly exit before the temporary folder it writes to is removed.
    server.terminate();
    server.waitForFinished(Ceiling);
}

QTEST_GUILESS_MAIN(TestInfluxWrite)
#include "tst_influxwrite.moc"
