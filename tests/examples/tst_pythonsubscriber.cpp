// The example Python subscriber (examples/varnel_subscribe.py, on Debian's
// python3-paho-mqtt) reads what the publisher sends through a real broker:
// every packet, its time and its values.
#include "../MqttBroker.h"
#include "MqttPublisher.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <bit>
#include <charconv>

namespace {

// In milliseconds, and per wait rather than for the whole test: the loop that looks for
// "subscribed" gets a new 30 s with each read.
constexpr int Ceiling = 30000;
// Debian's Python, which python3-paho-mqtt belongs to (a python3 earlier on
// PATH may be another).
const QString Python = QStringLiteral("/usr/bin/python3");
// A whole number of seconds, so the fraction in a printed time comes from the packet's own clock.
constexpr qint64 UnixOffsetNs = 1'767'225'600'000'000'000;

DecodedPacket packet(quint64 n)
{
    DecodedPacket p;
    p.number = n;
    // The step is no multiple of 1000 ns, so the script's rounding to microseconds is tested too.
    p.timeNs = p.readTimeNs = 2'000'000'000 + qint64(n) * 1'085'069; // 921,600 bit/s
    // The remainder minus 8388608 spans the signed 24-bit range, here about ±2.5165824 V. Packet
    // 1, k = 1: 112648 - 8388608 = -8275960, about -2.482788 V.
    for (int k = 0; k < 8; ++k)
        p.values[k] = float(double(qint32((n * 7919 + quint64(k) * 104729) % 16777216) - 8388608) * 3e-7);
    return p;
}

} // namespace

class TestPythonSubscriber : public QObject {
    Q_OBJECT
private slots:
    void readsEveryPacket_data();
    void readsEveryPacket();
};

void TestPythonSubscriber::readsEveryPacket_data()
{
    // Without --scaled the volts, with it channel 2 in its unit.
    QTest::addColumn<bool>("scaled");
    QTest::newRow("volts") << false;
    QTest::newRow("scaled") << true;
}

void TestPythonSubscriber::readsEveryPacket()
{
    QFETCH(bool, scaled);
    // Gain 10, offset -0.5: 1 V reads as 9.5 N.
    const ChannelUnit unit{"N", 10, -0.5};
    QVERIFY2(MqttBroker::Installed(), "mosquitto is missing: run tools/install-deps.sh");
    QProcess probe;
    probe.start(Python, {"-c", "import paho.mqtt.client"});
    QVERIFY2(probe.waitForFinished(Ceiling) && probe.exitCode() == 0,
             "python3-paho-mqtt is missing: run tools/install-deps.sh");

    QTemporaryDir dir;
    MqttBroker broker(dir.path());
    QString why;
    QVERIFY2(broker.Start(&why), qPrintable(why));

    const int count = 2500;
    QProcess script;
    // waitForReadyRead watches the current read channel, and the script reports its subscription
    // on standard error.
    script.setReadChannel(QProcess::StandardError);
    QStringList arguments{VARNEL_SOURCE_DIR "/examples/varnel_subscribe.py", "--host", "127.0.0.1", "--port",
                          QString::number(broker.Port()), "--topic", "lab/py", "--count", QString::number(count)};
    if (scaled)
        arguments << "--scaled";
    script.start(Python, arguments);
    QVERIFY(script.waitForStarted(Ceiling));
    QByteArray err;
    // Publishing waits for the subscription, since a broker does not hand ordinary messages to a
    // subscriber that comes later. The text is collected because the word may arrive in pieces.
    while (!err.contains("subscribed")) {
        QVERIFY2(script.waitForReadyRead(Ceiling), err.constData());
        err += script.readAllStandardError();
    }

    MqttSettings s;
    QVERIFY(ParseBrokerUrl(QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.Port()), s.broker).isEmpty());
    s.topicPrefix = "lab/py";
    s.unixOffsetNs = UnixOffsetNs;
    s.channelUnits = QList<ChannelUnit>(8);
    // Index 1 is channel 2, the "ch2" of the script's message and k == 1 below.
    s.channelUnits[1] = unit;
    MqttPublisher pub(s);
    pub.Start();
    QList<DecodedPacket> sent;
    for (int n = 0; n < count; ++n)
        sent << packet(quint64(n));
    // 2500 is a multiple of 100, so no subspan reaches past the end, which would be undefined.
    for (qsizetype i = 0; i < sent.size(); i += 100)
        pub.AddPackets(std::span(sent).subspan(i, 100));
    QVERIFY(pub.Stop(Ceiling));

    QVERIFY(script.waitForFinished(Ceiling));
    err += script.readAllStandardError();
    QCOMPARE(script.exitCode(), 0);
    QVERIFY2(!err.contains("gap"), err.constData());
    QCOMPARE(err.contains("ch2 in N"), scaled);
    // Without trimmed() the last newline would add an empty line to the count.
    const QList<QByteArray> lines = script.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), count);
    for (int i = 0; i < count; ++i) {
        const QList<QByteArray> fields = lines[i].split(',');
        QCOMPARE(fields.size(), 10);
        // Integer division cuts off the nanoseconds: packet 1, at 2,001,085,069 ns, must print as
        // 1767225602.001085. Without the padding its fraction would read 1085.
        const qint64 us = (sent[i].timeNs + UnixOffsetNs) / 1000;
        QCOMPARE(fields[0], QByteArray::number(us / 1'000'000) + '.'
                                + QByteArray::number(us % 1'000'000).rightJustified(6, '0'));
        QCOMPARE(fields[1].toULongLong(), sent[i].number);
        for (int k = 0; k < 8; ++k) {
            const QByteArray &f = fields[k + 2];
            if (scaled && k == 1) {
                double d = 0;
                QVERIFY(std::from_chars(f.constData(), f.constData() + f.size(), d).ec == std::errc());
                // QCOMPARE on floating-point numbers allows a small difference; comparing the bits
                // does not.
                QCOMPARE(std::bit_cast<quint64>(d), std::bit_cast<quint64>(unit.FromVolts(sent[i].values[k])));
                continue;
            }
            // Volts are parsed straight to float, the type that was sent.
            float v = 0;
            QVERIFY(std::from_chars(f.constData(), f.constData() + f.size(), v).ec == std::errc());
            QCOMPARE(std::bit_cast<quint32>(v), std::bit_cast<quint32>(sent[i].values[k]));
        }
    }
}

QTEST_GUILESS_MAIN(TestPythonSubscriber)
#include "tst_pythonsubscriber.moc"
