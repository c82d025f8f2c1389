// Publishing from the window: the Publish button and its dialog, every good
// packet from the pipeline to a real broker in order and bit for bit, one
// message for a broker that refuses or is not there, the mark beside the REC
// mark that stays out of pictures, and a window that closes while the broker
// is away.
#include "../MqttBroker.h"
#include "BoardPacket.h"
#include "CaptureErrors.h"
#include "MqttPublisher.h"
#include "PacketGenerator.h"
#include "PlotCanvas.h"
#include "PublishControl.h"
#include "PublishDialog.h"
#include "PublishMark.h"
#include "RecordControl.h"
#include "TiPlot.h"
#include "Unit1.h"

#include <QAction>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <bit>
#include <charconv>

namespace {

// The tests add "/packets" for the data and "/status" for the online state.
const QString Topic = QStringLiteral("lab/board1");

// count good packets of the generator's stream, one 28-byte piece each.
QList<QByteArray> boardPackets(int count)
{
    // Built anew with the same argument, so each call starts again at the beginning of the stream.
    PacketGenerator gen(7);
    QList<QByteArray> list;
    char out[PacketGenerator::MaxOutputBytes];
    for (int n = 0; n < count; ++n)
        list << QByteArray(out, gen.Next(out).Bytes);
    return list;
}

// The numbers of a JSON array "key":[a,b,...] in a batch, as floats read
// straight from their text.
QList<float> floats(const QByteArray &json, const QByteArray &key)
{
    // The key must be in the text and its array flat, as the first ']' is taken for the end.
    // "ch1":[1.5,-2] gives 1.5 and -2; an empty array gives an empty list.
    const QByteArray start = '"' + key + "\":[";
    const qsizetype from = json.indexOf(start) + start.size();
    const qsizetype to = json.indexOf(']', from);
    QList<float> values;
    for (qsizetype i = from; i < to;) {
        qsizetype comma = json.indexOf(',', i);
        // The last number has no comma of its own. The next one found, if there is one, lies
        // behind the ']' and belongs to a later key, so the number is cut at the bracket.
        if (comma < 0 || comma > to)
            comma = to;
        float v = 0;
        // Rounds the decimal text to float once. A QJsonDocument would make a double first and
        // round a second time, which could spoil a bit-for-bit comparison.
        std::from_chars(json.constData() + i, json.constData() + comma, v);
        values << v;
        i = comma + 1;
    }
    return values;
}

// What the subscriber got: packet numbers and values, in arrival order.
struct Received {
    // The two lists run in step: values[i] holds the eight channels of packet numbers[i].
    QList<quint64> numbers;
    QList<std::array<float, 8>> values;
};

// Unpacks the batches anew on each call, so it can be polled while messages still come in. A batch
// carries only the number of its first packet and the others follow by position: first 1024 with
// three samples gives 1024, 1025 and 1026.
Received received(MqttSubscriber &sub)
{
    Received r;
    for (const MqttSubscriber::Message &m : sub.Messages()) {
        const quint64 first = QJsonDocument::fromJson(m.payload).object()["first"].toInteger();
        QList<QList<float>> ch;
        for (int k = 1; k <= 8; ++k)
            ch << floats(m.payload, "ch" + QByteArray::number(k));
        for (qsizetype i = 0; i < ch[0].size(); ++i) {
            r.numbers << first + quint64(i);
            std::array<float, 8> v{};
            // ch1 sets the number of samples. value(i) gives 0 where another channel is shorter,
            // so a short array shows up as a wrong value instead of an index out of range.
            for (int k = 0; k < 8; ++k)
                v[size_t(k)] = ch[k].value(i);
            r.values << v;
        }
    }
    return r;
}

QByteArray fileBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Settings for a broker on this machine; the fields not set here keep the defaults of
// PublishChoice.
PublishChoice choiceFor(int port)
{
    PublishChoice c;
    c.broker = QStringLiteral("mqtt://127.0.0.1:%1").arg(port);
    c.topicPrefix = Topic;
    return c;
}

} // namespace

class TestPublish : public QObject {
    Q_OBJECT
private slots:
    // A failure in initTestCase() makes Qt Test skip the test functions, so a missing broker
    // program is reported once and not by every test.
    void initTestCase() { QVERIFY2(MqttBroker::Installed(), "mosquitto is missing: run tools/install-deps.sh"); }
    void init() { CaptureErrors(m_shown); }
    void cleanup() { HandlerGuard::SetPresenter({}); }
    void buttonPublishesEveryGoodPacket();
    void dialogRefusesBadInput_data();
    void dialogRefusesBadInput();
    void absentBrokerIsSaidOnceAndQueued();
    void wrongPasswordIsSaidOnceAndStops();
    void closingWhileTheBrokerIsAwayCompletes();
    void markText();

private:
    QStringList m_shown;
};

void TestPublish::buttonPublishesEveryGoodPacket()
{
    QTemporaryDir dir;
    MqttBroker broker(dir.path());
    QString why;
    QVERIFY2(broker.Start(&why), qPrintable(why));
    MqttSubscriber packets(broker.Port(), Topic + QStringLiteral("/packets"));
    // A broker passes ordinary messages only to clients already subscribed. Without this wait the
    // first batches could be lost and the numbers would not start at 0.
    QTRY_VERIFY(packets.Subscribed());

    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    PublishControl &pc = form.Publishing();
    QAction *button = form.iPlot1->Button(QStringLiteral("Publish"));
    QCOMPARE(button, pc.Button());
    QVERIFY(button->isCheckable());
    // Right after "Record to File".
    const QList<QAction *> actions = form.iPlot1->Toolbar()->actions();
    QCOMPARE(actions[actions.indexOf(button) - 1]->toolTip(), QStringLiteral("Record to File"));

    // Cancelled: nothing starts. The first ask offers the defaults.
    QList<PublishChoice> offered;
    // Empty stands for a cancelled dialog. The hook below captures it by reference, so changing it
    // here changes what the next press gets.
    std::optional<PublishChoice> answer;
    pc.AskSettings = [&](const PublishChoice &last) {
        offered << last;
        return answer;
    };
    button->trigger();
    QVERIFY(!button->isChecked());
    QVERIFY(!pc.Publishing());
    QVERIFY2(offered[0].topicPrefix.startsWith(QStringLiteral("varnel/")), qPrintable(offered[0].topicPrefix));

    answer = choiceFor(broker.Port());
    answer->password = "kept in memory";
    button->trigger();
    QVERIFY(button->isChecked());
    QVERIFY(pc.Publishing());
    QTRY_VERIFY(pc.Publisher()->Stats().connected);

    // Every good packet, whatever the plot switch says; a discard between
    // them costs no number.
    const QList<QByteArray> sent = boardPackets(3000);
    for (qsizetype n = 0; n < sent.size(); ++n) {
        // Plotting goes off at packet 1000 and junk is discarded before packet 2000, yet the
        // numbers must run from 0 to 2999 without a gap.
        if (n == 1000)
            form.Pipeline().SetPlotting(false);
        if (n == 2000)
            form.Pipeline().ComDataDiscard("junk");
        form.Pipeline().OnPacket(sent[n]);
        // Lets pending events run now and then during the burst, which otherwise holds up the
        // event loop until the last packet is in.
        if (n % 500 == 0)
            QCoreApplication::processEvents();
    }
    // Waits for at least the expected count, not for exactly it: surplus packets then end the wait
    // and fail the exact comparison below, instead of running into the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(received(packets).numbers.size() >= sent.size(), 20000);
    const Received r = received(packets);
    QCOMPARE(r.numbers.size(), sent.size());
    for (qsizetype n = 0; n < sent.size(); ++n) {
        QCOMPARE(r.numbers[n], quint64(n));
        const std::array<float, 8> v = DecodeChannels(sent[n].constData());
        // QCOMPARE on floats accepts values that are merely close. Comparing the bits finds a
        // change in the last digit and tells 0 from -0.
        for (int k = 0; k < 8; ++k)
            QCOMPARE(std::bit_cast<quint32>(r.values[n][size_t(k)]), std::bit_cast<quint32>(v[size_t(k)]));
    }

    // The mark shows on the screen, not in saved pictures.
    QTRY_VERIFY2(pc.MarkText().startsWith(QStringLiteral("MQTT 3,000")), qPrintable(pc.MarkText()));
    // Beside the REC mark while both run: the red box left, the blue right.
    form.Recording().Start({dir.filePath("r.csv"), RecordFormat::Csv});
    PlotCanvas *canvas = form.iPlot1->Canvas();
    const QImage screen = canvas->grab().toImage();
    const QRect data = canvas->DataRect();
    // -1 means that the colour was not found.
    int redRight = -1, blueLeft = -1;
    // Looks only at the lowest rows of the data area, so the same colours higher up in the plot
    // cannot be taken for a mark.
    for (int y = data.bottom() - 40; y <= data.bottom(); ++y)
        for (int x = data.left(); x <= data.right(); ++x) {
            // The grabbed image can have more pixels than the widget has units. At a scale of 2, x
            // = 100 reads pixel 200. Multiplying before dividing keeps the integer result exact.
            const QColor c = screen.pixelColor(x * screen.width() / canvas->width(), y * screen.height() / canvas->height());
            if (c == QColor(235, 40, 40))
                redRight = std::max(redRight, x);
            if (c == QColor(70, 160, 255) && (blueLeft < 0 || x < blueLeft))
                blueLeft = x;
        }
    QVERIFY(redRight >= 0);
    // The leftmost blue lies right of the rightmost red, so the two boxes do not overlap.
    QVERIFY(blueLeft > redRight);
    form.iPlot1->PauseAll(); // no new points between the pictures
    form.iPlot1->SaveToFile(dir.filePath("during.png"));
    form.Recording().Stop();

    // Pressed again: stopped, the status offline; the next ask offers the
    // last choice, password and all.
    MqttSubscriber status(broker.Port(), Topic + QStringLiteral("/status"));
    button->trigger();
    QVERIFY(!button->isChecked());
    QVERIFY(!pc.Publishing());
    QVERIFY(pc.MarkText().isEmpty());
    form.iPlot1->SaveToFile(dir.filePath("after.png"));
    // The first picture was saved with both marks running, the second with both stopped. Equal
    // bytes prove that neither mark gets into a file, which works only because the plot stays
    // paused in between.
    QCOMPARE(fileBytes(dir.filePath("during.png")), fileBytes(dir.filePath("after.png")));
    // The default of true counts a missing "online" as still online, so only an explicit false
    // ends the wait.
    QTRY_VERIFY(!status.Messages().isEmpty()
                && !QJsonDocument::fromJson(status.Messages().last().payload).object()["online"].toBool(true));
    // Cancelled again: this press only has to record what the dialog is offered.
    answer.reset();
    button->trigger();
    QCOMPARE(offered.last().broker, choiceFor(broker.Port()).broker);
    QCOMPARE(offered.last().password, QByteArray("kept in memory"));
    QVERIFY(m_shown.isEmpty());
}

// Each row has one bad field; reason is how the note must begin, and so names the field to blame.
void TestPublish::dialogRefusesBadInput_data()
{
    QTest::addColumn<QString>("broker");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not mqtt") << "http://host" << "lab/b" << "Broker:";
    QTest::newRow("no host") << "mqtt://" << "lab/b" << "Broker:";
    // '+' and '#' are wildcards for subscribing and are not allowed in a topic that is published
    // to.
    QTest::newRow("plus") << "mqtt://host" << "lab/+/b" << "Topic prefix:";
    QTest::newRow("hash") << "mqtt://host" << "lab/#" << "Topic prefix:";
    // Joined from parts because a plain C string would end at the NUL and leave just "lab", a
    // valid topic.
    QTest::newRow("nul") << "mqtt://host" << QStringLiteral("lab") + QChar(0) + QStringLiteral("b") << "Topic prefix:";
    QTest::newRow("empty topic") << "mqtt://host" << "" << "Topic prefix:";
}

void TestPublish::dialogRefusesBadInput()
{
    QFETCH(QString, broker);
    QFETCH(QString, topic);
    QFETCH(QString, reason);
    PublishChoice c;
    c.broker = broker;
    c.topicPrefix = topic;
    c.password = "secret";
    PublishDialog dialog(c);
    dialog.show();
    // The password shows as dots only.
    QLineEdit *password = nullptr;
    // Finds the field by its content. text() returns the real characters even when the field
    // displays dots, and no row uses "secret" for the broker or the topic.
    for (QLineEdit *edit : dialog.findChildren<QLineEdit *>())
        if (edit->text() == u"secret")
            password = edit;
    QVERIFY(password);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    dialog.accept();
    QVERIFY(dialog.isVisible());
    // Rejected is also the result a dialog starts with, so this shows that accept() stopped before
    // it set one.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY2(dialog.Note().startsWith(reason), qPrintable(dialog.Note()));

    // A choice a test hook gives goes through the same check.
    TForm1 form;
    form.Publishing().AskSettings = [&](const PublishChoice &) { return c; };
    form.Publishing().Button()->trigger();
    QVERIFY(!form.Publishing().Publishing());
    QCOMPARE(m_shown.size(), 1);
    QVERIFY2(m_shown[0].startsWith(QStringLiteral("Cannot publish: ") + reason), qPrintable(m_shown[0]));
}

void TestPublish::absentBrokerIsSaidOnceAndQueued()
{
    QTemporaryDir dir;
    MqttBroker broker(dir.path()); // not started yet: the port refuses
    TForm1 form;
    PublishControl &pc = form.Publishing();
    pc.Start(choiceFor(broker.Port()));
    const QList<QByteArray> sent = boardPackets(200);
    for (const QByteArray &p : sent)
        form.Pipeline().OnPacket(p);
    // 200 packets go in while the port refuses, and still there is one message, not one for each
    // attempt or batch.
    QTRY_COMPARE(m_shown.size(), 1);
    QVERIFY2(m_shown[0].startsWith(QStringLiteral("Cannot reach the MQTT broker mqtt://127.0.0.1:%1: ")
                                       .arg(broker.Port())),
             qPrintable(m_shown[0]));
    QVERIFY(pc.Button()->isChecked()); // it goes on trying
    QTRY_VERIFY(pc.MarkText().contains(QStringLiteral("offline")));

    // The broker comes: the queued batches go out, without another word.
    QString why;
    QVERIFY2(broker.Start(&why), qPrintable(why));
    MqttSubscriber packets(broker.Port(), Topic + QStringLiteral("/packets"));
    QTRY_VERIFY(packets.Subscribed());
    // More than the usual wait, since the publisher has to get round to another attempt first.
    QTRY_VERIFY_WITH_TIMEOUT(pc.Publisher()->Stats().connected, 20000);
    // Skips the 200 packets already sent, so the 100 here get the numbers 200 to 299 and the last
    // one to arrive must be 299.
    for (const QByteArray &p : boardPackets(300).mid(200))
        form.Pipeline().OnPacket(p);
    // What was queued before the subscriber came is not its; what follows is.
    QTRY_VERIFY_WITH_TIMEOUT(!received(packets).numbers.isEmpty() && received(packets).numbers.last() == 299, 20000);
    QCOMPARE(m_shown.size(), 1);
    pc.Stop();
}

void TestPublish::wrongPasswordIsSaidOnceAndStops()
{
    QTemporaryDir dir;
    QProcess passwd;
    // -c creates the file and -b takes the password from the command line instead of asking for
    // it. It holds the one user "lab".
    passwd.start(QStringLiteral("mosquitto_passwd"),
                 {QStringLiteral("-b"), QStringLiteral("-c"), dir.filePath("passwd"), QStringLiteral("lab"),
                  QStringLiteral("right horse")});
    QVERIFY(passwd.waitForFinished(60000) && passwd.exitCode() == 0);
    MqttBroker broker(dir.path());
    // Must be set before Start(), so that the broker comes up refusing anonymous clients.
    broker.listenerConfig = QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(dir.filePath("passwd"));
    QString why;
    QVERIFY2(broker.Start(&why), qPrintable(why));

    TForm1 form;
    PublishControl &pc = form.Publishing();
    PublishChoice c = choiceFor(broker.Port());
    c.user = QStringLiteral("lab");
    c.password = "wrong horse";
    // Captures c by reference: the changes made to it further down are what the second press uses.
    pc.AskSettings = [&](const PublishChoice &) { return c; };
    pc.Button()->trigger();
    QVERIFY(pc.Button()->isChecked());
    // A refusal ends publishing and releases the button, whereas an absent broker leaves it
    // pressed and trying. The refusal comes through the event loop, so the button is still down
    // right after the press.
    QTRY_VERIFY(!pc.Publishing());
    QVERIFY(!pc.Button()->isChecked());
    QCOMPARE(m_shown.size(), 1);
    QVERIFY2(m_shown[0].startsWith(
                 QStringLiteral("The MQTT broker mqtt://127.0.0.1:%1 refused user \"lab\": ").arg(broker.Port())),
             qPrintable(m_shown[0]));
    // Both the wrong and the right password contain "horse", so this catches either of them in the
    // message.
    QVERIFY(!m_shown[0].contains(QStringLiteral("horse")));

    // Right: connected, with the format and QoS the dialog gave.
    c.password = "right horse";
    c.format = PublishFormat::Influx;
    c.qos = 0;
    pc.Button()->trigger();
    QTRY_VERIFY(pc.Publisher()->Stats().connected);
    QCOMPARE(m_shown.size(), 1);
    QCOMPARE(pc.Publisher()->Settings().format, PublishFormat::Influx);
    QCOMPARE(pc.Publisher()->Settings().qos, 0);
    QCOMPARE(pc.Publisher()->Settings().user, QStringLiteral("lab"));
}

void TestPublish::closingWhileTheBrokerIsAwayCompletes()
{
    QTemporaryDir dir;
    MqttBroker broker(dir.path());
    QString why;
    QVERIFY2(broker.Start(&why), qPrintable(why));
    TForm1 form;
    form.show();
    PublishControl &pc = form.Publishing();
    pc.Start(choiceFor(broker.Port()));
    QTRY_VERIFY(pc.Publisher()->Stats().connected);
    broker.Stop();
    for (const QByteArray &p : boardPackets(100))
        form.Pipeline().OnPacket(p);
    // The 100 packets have nowhere to go now. close() must still be accepted, and publishing must
    // have ended by the time it returns. The form is a local, so pc stays valid after the close.
    QVERIFY(form.close());
    QVERIFY(!pc.Publishing());
    QVERIFY(!pc.Button()->isChecked());
}

void TestPublish::markText()
{
    PublishStats s;
    s.connected = true;
    QCOMPARE(PublishMarkText(12345, s), QStringLiteral("MQTT 12,345"));
    s.connected = false;
    s.queuedBatches = 3;
    // Queued packets stay in the count, as they can still be delivered.
    QCOMPARE(PublishMarkText(12345, s), QStringLiteral("MQTT 12,345 offline, 3 queued"));
    s.droppedBatches = 2;
    s.droppedPackets = 2048;
    // Dropped packets are taken off the count, 12,345 - 2,048 = 10,297, while the text after it
    // gives batches, here 2.
    QCOMPARE(PublishMarkText(12345, s), QStringLiteral("MQTT 10,297 offline, 3 queued, 2 dropped"));
}

QTEST_MAIN(TestPublish)
#include "tst_publish.moc"
