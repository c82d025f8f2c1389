// The publisher's plain parts: broker addresses, topic prefixes, the secret
// file's rules, the two message formats to the byte, and the bounded queue.
#include "BatchPayload.h"
#include "BrokerUrl.h"
#include "PacketBatcher.h"
#include "PublishQueue.h"
#include "SecretFile.h"
#include "TopicPrefix.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Time and read time get the same value, so the expected text holds whichever of the two a
// formatter takes.
DecodedPacket packet(quint64 n, qint64 timeNs, std::array<float, 8> values)
{
    DecodedPacket p;
    p.number = n;
    p.timeNs = p.readTimeNs = timeNs;
    p.values = values;
    return p;
}

} // namespace

// Qt Test runs each slot once per row of its _data partner, and the class keeps no state between
// them, so a new row can go anywhere in its table.
class TestPublishText : public QObject {
    Q_OBJECT
private slots:
    void brokerUrl_data();
    void brokerUrl();
    void loopback_data();
    void loopback();
    void topicPrefix_data();
    void topicPrefix();
    void secretFile_data();
    void secretFile();
    void jsonPayload();
    void influxPayload();
    void payloadsAddScaledChannels();
    void batcherClosesAtCountOrAge();
    void queueKeepsOrderAndBound();
};

// A row with good set to false leaves shown empty, since brokerUrl() compares the text of accepted
// addresses only. Without a port, mqtt gets 1883 and mqtts gets 8883.
void TestPublishText::brokerUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("good");
    QTest::addColumn<QString>("shown"); // Text() when good

    QTest::newRow("plain") << "mqtt://broker.lab" << true << "mqtt://broker.lab:1883";
    QTest::newRow("tls default port") << "mqtts://broker.lab" << true << "mqtts://broker.lab:8883";
    QTest::newRow("port") << "mqtt://10.0.0.5:1884" << true << "mqtt://10.0.0.5:1884";
    // A lone slash at the end is accepted and left out of Text(), while anything after it makes
    // the address a path, which the "path" row refuses.
    QTest::newRow("trailing slash") << "mqtt://h:2/" << true << "mqtt://h:2";
    // The colons inside the brackets belong to the host; the port starts after the closing
    // bracket, and Text() puts the brackets back.
    QTest::newRow("ipv6") << "mqtts://[::1]:8884" << true << "mqtts://[::1]:8884";
    QTest::newRow("no scheme") << "broker.lab:1883" << false << "";
    QTest::newRow("other scheme") << "tcp://broker.lab" << false << "";
    QTest::newRow("no host") << "mqtt://:1883" << false << "";
    QTest::newRow("empty port") << "mqtt://h:" << false << "";
    QTest::newRow("port 0") << "mqtt://h:0" << false << "";
    // One above 65535, the largest port 16 bits can hold. Port 0 is refused at the other end.
    QTest::newRow("port too big") << "mqtt://h:65536" << false << "";
    QTest::newRow("port not a number") << "mqtt://h:18x3" << false << "";
    // Qt's own number parsing takes a leading plus sign, so a port that merely converts is not
    // enough to pass this row.
    QTest::newRow("signed port") << "mqtt://h:+1883" << false << "";
    QTest::newRow("user in the address") << "mqtt://me:pw@h" << false << "";
    QTest::newRow("path") << "mqtt://h/topic" << false << "";
    QTest::newRow("unclosed bracket") << "mqtt://[::1:1883" << false << "";
    QTest::newRow("not ipv6 in brackets") << "mqtt://[host]:1883" << false << "";
    QTest::newRow("space in host") << "mqtt://a b" << false << "";
}

void TestPublishText::brokerUrl()
{
    QFETCH(QString, text);
    QFETCH(bool, good);
    QFETCH(QString, shown);
    BrokerUrl url;
    // The parser returns the reason for a refusal, and an empty string means url was filled in.
    // After a refusal nothing here looks at url.
    const QString why = ParseBrokerUrl(text, url);
    QCOMPARE(why.isEmpty(), good);
    if (good)
        QCOMPARE(url.Text(), shown);
}

void TestPublishText::loopback_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("localhost") << "localhost" << true;
    QTest::newRow("LOCALHOST") << "LOCALHOST" << true;
    QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
    QTest::newRow("127.1.2.3") << "127.1.2.3" << true;
    QTest::newRow("::1") << "::1" << true;
    QTest::newRow("mapped") << "::ffff:127.0.0.1" << true;
    QTest::newRow("lan") << "192.168.1.10" << false;
    QTest::newRow("name") << "broker.lab" << false;
    // A host that merely begins with localhost is some other machine, so a prefix match would be
    // wrong.
    QTest::newRow("localhost.evil") << "localhost.example.org" << false;
    QTest::newRow("128") << "128.0.0.1" << false;
}

void TestPublishText::loopback()
{
    QFETCH(QString, host);
    QFETCH(bool, loopback);
    BrokerUrl url;
    // The host is set without the parser, which is why the IPv6 rows are written without brackets.
    url.host = host;
    QCOMPARE(url.IsLoopback(), loopback);
}

void TestPublishText::topicPrefix_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("tty") << "lab-pc" << "/dev/ttyUSB0" << "varnel/lab-pc/ttyUSB0";
    QTest::newRow("by-id") << "lab-pc" << "/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0"
                           << "varnel/lab-pc/usb-FTDI_FT232R_A1B2-if00-port0";
    // Each odd character becomes its own underscore, so the space and the # in "sim #1+x" give two
    // in a row: sim__1_x. The host part is cleaned in the same way.
    QTest::newRow("odd characters") << "pc 1" << "/run/user/1000/varnel-ports/sim #1+x"
                                    << "varnel/pc_1/sim__1_x";
    QTest::newRow("name without a slash") << "h" << "Demo" << "varnel/h/Demo";
    // The umlaut is two bytes in UTF-8 but gives one underscore: characters are replaced, not
    // bytes.
    QTest::newRow("non-ASCII") << "h" << "/dev/gerät" << "varnel/h/ger_t";
}

void TestPublishText::topicPrefix()
{
    QFETCH(QString, host);
    QFETCH(QString, device);
    QFETCH(QString, prefix);
    QCOMPARE(DefaultTopicPrefix(host, device), prefix);
    // A default prefix has to pass the same check as any other prefix.
    QVERIFY(TopicPrefixProblem(prefix).isEmpty());

    // The + and # are MQTT wildcards, which a topic to publish to may not contain. For the text
    // with the NUL, a failure message shows just "a", because qPrintable's text ends there.
    for (const QString &bad : {QStringLiteral("lab/+/x"), QStringLiteral("lab/#"), QStringLiteral(""),
                              QStringLiteral("a") + QChar(0) + QStringLiteral("b")})
        QVERIFY2(!TopicPrefixProblem(bad).isEmpty(), qPrintable(bad));
}

// The modes are octal permission bits. The problem travels as an int, and secretFile() casts the
// result's enum to match.
void TestPublishText::secretFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("problem");
    QTest::addColumn<QByteArray>("secret");

    using P = SecretFile::Problem;
    QTest::newRow("owner only") << QByteArray("s3cret") << 0600 << int(P::None) << QByteArray("s3cret");
    QTest::newRow("read only") << QByteArray("s3cret\n") << 0400 << int(P::None) << QByteArray("s3cret");
    QTest::newRow("CR LF") << QByteArray("pw with space\r\n") << 0600 << int(P::None) << QByteArray("pw with space");
    // One line end goes and the second stays as part of the secret: "pw\n\n" gives "pw\n". CR LF
    // counts as one line end.
    QTest::newRow("only one line end dropped") << QByteArray("pw\n\n") << 0600 << int(P::None) << QByteArray("pw\n");
    // One read bit for the group, or for others in the next row, is enough to refuse the file, and
    // the secret then comes back empty.
    QTest::newRow("group may read") << QByteArray("s3cret") << 0640 << int(P::ReadableByOthers) << QByteArray();
    QTest::newRow("others may read") << QByteArray("s3cret") << 0604 << int(P::ReadableByOthers) << QByteArray();
    // An empty secret is a valid result here, so callers must tell it from a refusal by problem,
    // not by the secret's length.
    QTest::newRow("empty: no password") << QByteArray("\n") << 0600 << int(P::None) << QByteArray();
}

void TestPublishText::secretFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QFETCH(int, problem);
    QFETCH(QByteArray, secret);
    QTemporaryDir dir;
    const QString path = dir.filePath("password");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    // The mode is set after writing because 0400 would not let an ordinary user open the file for
    // writing. Unlike a mode given at creation, chmod is not narrowed by the umask, so the file
    // has exactly the row's bits.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    const SecretFile r = ReadSecretFile(path);
    QCOMPARE(int(r.problem), problem);
    QCOMPARE(r.secret, secret);
    if (r.problem == SecretFile::Problem::ReadableByOthers)
        QCOMPARE(int(r.mode), mode);

    QCOMPARE(ReadSecretFile(dir.filePath("missing")).problem, SecretFile::Problem::CannotOpen);
    QCOMPARE(ReadSecretFile(dir.filePath("missing")).error, ENOENT);
    // On Linux a folder can be opened for reading, so a failed open alone would not tell it from a
    // file.
    QCOMPARE(ReadSecretFile(dir.path()).problem, SecretFile::Problem::NotRegular);
}

void TestPublishText::jsonPayload()
{
    // Times cut to the microsecond, values as their shortest float text.
    const DecodedPacket batch[] = {
        packet(41, 999'999'999, {0.1f, -1.5f, 0, 1e-7f, 3.0f / 1e7f, -2.5165824f, 16777215.0f, 1.0f / 3}),
        packet(42, 1'000'002'500, {1, 2, 3, 4, 5, 6, 7, 8}),
    };
    // The second argument is added to each packet's time. The first packet's 0.999999999 s is cut
    // to .999999; rounding would have moved it into the next second. The second packet's 1.0000025
    // s gives 1767225601.000002.
    const QByteArray json = JsonBatchPayload(batch, 1'767'225'600'000'000'000);
    // The float nearest to -2.5165824 is about -2.51658249, so the closest text of eight digits
    // ends in 5, not 4.
    QCOMPARE(json, QByteArray("{\"first\":41,\"time\":[1767225600.999999,1767225601.000002],"
                              "\"ch1\":[0.1,1],\"ch2\":[-1.5,2],\"ch3\":[0,3],\"ch4\":[1e-07,4],"
                              "\"ch5\":[3e-07,5],\"ch6\":[-2.5165825,6],\"ch7\":[16777215,7],"
                              "\"ch8\":[0.33333334,8]}"));
}

void TestPublishText::influxPayload()
{
    // The NaN in the second packet has no form in line protocol, so that packet's line leaves out
    // ch8 and keeps its other fields.
    const DecodedPacket batch[] = {
        packet(7, 1'000, {0.5f, -0.25f, 0, 1e-7f, 1, 2, 3, 4}),
        packet(8, 2'001, {1, 2, 3, 4, 5, 6, 7, std::numeric_limits<float>::quiet_NaN()}),
    };
    const InfluxTags tags(QStringLiteral("lab pc,1"), QStringLiteral("ttyUSB0"));
    // Times keep their full nanoseconds here, unlike in the JSON: 2'001 ns ends the second stamp
    // in 2001. The space and comma in the host tag are escaped, as they would otherwise end the
    // tag.
    QCOMPARE(InfluxBatchPayload(batch, 1'700'000'000'000'000'000, tags),
             QByteArray("varnel,host=lab\\ pc\\,1,device=ttyUSB0 "
                        "ch1=0.5,ch2=-0.25,ch3=0,ch4=1e-07,ch5=1,ch6=2,ch7=3,ch8=4,packet=7i 1700000000000001000\n"
                        "varnel,host=lab\\ pc\\,1,device=ttyUSB0 "
                        "ch1=1,ch2=2,ch3=3,ch4=4,ch5=5,ch6=6,ch7=7,packet=8i 1700000000000002001\n"));
}

void TestPublishText::payloadsAddScaledChannels()
{
    // Channels in a unit of their own are added, scaled, after the fields
    // every subscriber already reads; channels in volts add nothing.
    const DecodedPacket batch[] = {
        packet(7, 1'000, {0.5f, -0.25f, 0, 1e-7f, 1, 2, 3, 4}),
        packet(8, 2'001, {1, 2, 3, 4, 5, 6, 7, 8}),
    };
    // The index is the channel number less one, and a default entry means volts.
    QList<ChannelUnit> units(8);
    // Factor, then offset: 0.5 gives 0.5 * 10 + 0.1 = 5.1, and 1 gives 10.1.
    units[0] = {"N", 10, 0.1};
    // Factor 1 and offset 0 change no value, yet the unit's name alone brings the scaled field in.
    // Its quotes must come out escaped in both formats.
    units[3] = {"say \"°C\"", 1, 0};
    const QByteArray plainJson = JsonBatchPayload(batch, 0);
    QCOMPARE(JsonBatchPayload(batch, 0, QList<ChannelUnit>(8)), plainJson);
    // chopped(1) takes off the closing brace, so the old fields must stay byte for byte in front
    // of the new ones. The scaled ch4 shows 1e-7f widened to double, hence its long digits next to
    // the plain 1e-07.
    QCOMPARE(JsonBatchPayload(batch, 0, units),
             plainJson.chopped(1) + "," + "\"ch1_unit\":\"N\",\"ch1_scaled\":[5.1,10.1],"
                 + QStringLiteral("\"ch4_unit\":\"say \\\"°C\\\"\",\"ch4_scaled\":[1.0000000116860974e-07,4]}").toUtf8());

    const InfluxTags tags(QStringLiteral("pc"), QStringLiteral("tty"));
    const QByteArray plainInflux = InfluxBatchPayload(batch, 0, tags);
    QCOMPARE(InfluxBatchPayload(batch, 0, tags, QList<ChannelUnit>(8)), plainInflux);
    // The scaled fields sit between ch8 and packet, so this text cannot be built by adding to the
    // plain one.
    QCOMPARE(InfluxBatchPayload(batch, 0, tags, units),
             QStringLiteral("varnel,host=pc,device=tty ch1=0.5,ch2=-0.25,ch3=0,ch4=1e-07,ch5=1,ch6=2,ch7=3,ch8=4,"
                            "ch1_scaled=5.1,ch1_unit=\"N\",ch4_scaled=1.0000000116860974e-07,ch4_unit=\"say \\\"°C\\\"\","
                            "packet=7i 1000\n"
                            "varnel,host=pc,device=tty ch1=1,ch2=2,ch3=3,ch4=4,ch5=5,ch6=6,ch7=7,ch8=8,"
                            "ch1_scaled=10.1,ch1_unit=\"N\",ch4_scaled=4,ch4_unit=\"say \\\"°C\\\"\",packet=8i 2001\n")
                 .toUtf8());
}

void TestPublishText::batcherClosesAtCountOrAge()
{
    PacketBatcher b;
    const DecodedPacket p = packet(0, 0, {});
    // An empty batch is not due, whatever its age would be.
    QVERIFY(!b.Due(0));
    QVERIFY(!b.Add(p, 100));
    // Age runs from the time given to Add, here 100, and reaching MaxAgeNs exactly is enough.
    QVERIFY(!b.Due(100 + PacketBatcher::MaxAgeNs - 1));
    QVERIFY(b.Due(100 + PacketBatcher::MaxAgeNs));
    b.Clear();
    // MaxPackets - 1 packets leave the batch open and the next one closes it. Had Clear kept the
    // earlier packet, the loop's last Add would already return true.
    for (int i = 1; i < PacketBatcher::MaxPackets; ++i)
        QVERIFY(!b.Add(p, 0));
    QVERIFY(b.Add(p, 0));
    // The packet that fills the batch is part of it, and Add leaves emptying it to the caller.
    QCOMPARE(b.Packets().size(), std::size_t(PacketBatcher::MaxPackets));
}

void TestPublishText::queueKeepsOrderAndBound()
{
    // Three payloads of 10 bytes fill the bound exactly, which is still allowed.
    PublishQueue q(30);
    QVERIFY(q.Push("aaaaaaaaaa", 1));
    QVERIFY(q.Push("bbbbbbbbbb", 2));
    QVERIFY(q.Push("cccccccccc", 3));
    QVERIFY(!q.Push("d", 4)); // 31 bytes would be more than the bound
    QCOMPARE(q.DroppedBatches(), 1u);
    // The second argument of Push is the batch's packet count, so one refused batch loses 4
    // packets.
    QCOMPARE(q.DroppedPackets(), 4u);

    // NextUnsent only looks; MarkSent moves on and ties the batch to the id it is given.
    QCOMPARE(*q.NextUnsent(), QByteArray("aaaaaaaaaa"));
    q.MarkSent(1);
    QCOMPARE(*q.NextUnsent(), QByteArray("bbbbbbbbbb"));
    q.MarkSent(2);
    QCOMPARE(q.InFlight(), 2);
    // Acknowledged out of order: the bytes stay until the front is through.
    q.Done(2);
    QCOMPARE(q.Bytes(), 30);
    q.Done(1);
    // With the front done, both finished batches leave together: 30 - 20 = 10 bytes, the unsent
    // "c" batch.
    QCOMPARE(q.Bytes(), 10);
    QCOMPARE(q.InFlight(), 0);
    QCOMPARE(q.DoneBatches(), 2u);
    QVERIFY(q.Push("eeeeeeeeee", 5));

    // A lost connection at QoS 0: what was handed over goes again, in order.
    q.MarkSent(3);
    q.ResendUnfinished();
    // The batch sent as 3 is unsent again and comes before the newer "e" batch.
    QCOMPARE(*q.NextUnsent(), QByteArray("cccccccccc"));
    q.MarkSent(4);
    q.Done(3); // the old id means nothing now
    QCOMPARE(q.Batches(), 2);
    q.Done(4);
    QCOMPARE(*q.NextUnsent(), QByteArray("eeeeeeeeee"));
    q.MarkSent(5);
    q.Done(5);
    QCOMPARE(q.Batches(), 0);
    QCOMPARE(q.Bytes(), 0);
    // A drained queue gives a null pointer, so callers must check it before they read through it.
    QVERIFY(q.NextUnsent() == nullptr);
}

QTEST_GUILESS_MAIN(TestPublishText)
#include "tst_publishtext.moc"
