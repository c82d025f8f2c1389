// The window's framer: settings after creation and received bytes reaching the
// counters and the receive path's listeners.
#include "PlotChannels.h"
#include "TComDataPacket.h"
#include "Unit1.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

QByteArray frame()
{
    QByteArray f(28, '\x01');
    f[0] = 'U';
    f[27] = '\r';
    return f;
}

} // namespace

class TestFormFramer : public QObject {
    Q_OBJECT
private slots:
    void settingsAfterCreation();
    void receivedBytesReachTheCounters();
};

void TestFormFramer::settingsAfterCreation()
{
    TForm1 form;
    TComDataPacket *fr = form.ComDataPacket1;
    QVERIFY(fr);
    QCOMPARE(fr->StartString(), QByteArray("U"));
    QCOMPARE(fr->StopString(), QByteArray("\r"));
    QCOMPARE(fr->Size(), 28);
    QVERIFY(fr->CaseInsensitive());
    QVERIFY(fr->IncludeStrings());
    QCOMPARE(fr->MaxBufferSize(), 1024);
    QVERIFY(!fr->Loading());
    QVERIFY(fr->PendingText().isEmpty());
    QVERIFY(!fr->Collecting());
}

void TestFormFramer::receivedBytesReachTheCounters()
{
    TForm1 form;
    // Noise, two good frames (one starting with lower-case u), a short packet,
    // then a frame cut in two chunks.
    QByteArray lower = frame();
    lower[0] = 'u';
    const QByteArray stream = "xyz" + frame() + lower + "U123\r" + frame();
    QSignalSpy decoded(&form.Pipeline(), &Acquisition::PacketDecoded);
    form.ComDataPacket1->RxBuf(stream.constData(), stream.size() - 10, 111);
    form.ComDataPacket1->RxBuf(stream.constData() + stream.size() - 10, 10, 222);

    QCOMPARE(form.Label2->text(), QStringLiteral("3"));
    QCOMPARE(form.Label5->text(), QStringLiteral("2"));
    QCOMPARE(form.Counters.GoodCount(), 3);
    QCOMPARE(form.Counters.DiscardCount(), 2);
    for (int k = 0; k < 8; ++k)
        QCOMPARE(form.Pipeline().Channels().Channel(k).Count(), 3);
    // Each good packet with its number and the read time of its last byte.
    QCOMPARE(decoded.size(), 3);
    const qint64 times[] = {111, 111, 222};
    for (int i = 0; i < 3; ++i) {
        const auto packet = decoded[i][0].value<DecodedPacket>();
        QCOMPARE(packet.number, quint64(i));
        QCOMPARE(packet.readTimeNs, times[i]);
    }
}

QTEST_MAIN(TestFormFramer)
#include "tst_form_framer.moc"
