#include "FeedChannel.h"
#include "HandlerGuard.h"
#include "TMemo.h"
#include "Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

struct FeedCall {
    int k;
    quint16 x;
    float y;
    bool set;
};

class RecordingFeed : public FeedChannel {
public:
    void Feed(int k, quint16 x, float y, bool set) override { calls.push_back({k, x, y, set}); }
    std::vector<FeedCall> calls;
};

QByteArray packet(char fill = 0)
{
    QByteArray p(28, fill);
    p[0] = 'U';
    p[27] = '\r';
    return p;
}

} // namespace

class TestForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void initialState();
    void designGeometry_data();
    void designGeometry();
    void radioGroupsAreIndependent();
    void memoConversions_data();
    void memoConversions();
    void conversionErrorIsShownAndMemoKept();
    void shortPacketIsADiscard();
    void discardEvent();
    void goodPacketFeedsEightChannels();
    void plotSwitchOffStopsFeed();
    void sampleIndexWraps();
    void echo_data();
    void echo();

private:
    TForm1 *m_form = nullptr;
    RecordingFeed m_feed;
    QStringList m_shown;
};

void TestForm::init()
{
    QApplication::setApplicationName(QStringLiteral("varnel"));
    m_shown.clear();
    HandlerGuard::SetPresenter([this](const QString &title, const QString &text) {
        m_shown << title + QLatin1Char('|') + text;
    });
    m_form = new TForm1;
    m_feed.calls.clear();
    m_form->SetFeedChannel(&m_feed);
}

void TestForm::cleanup()
{
    delete m_form;
    m_form = nullptr;
    HandlerGuard::SetPresenter({});
}

void TestForm::initialState()
{
    QCOMPARE(Form1, m_form);
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Varnel V0.1"));
    QVERIFY(m_form->Edit1->text().isEmpty());
    QVERIFY(m_form->Memo1->Text().isEmpty());
    QCOMPARE(m_form->Label2->text(), QStringLiteral("0"));
    QCOMPARE(m_form->Label5->text(), QStringLiteral("0"));
    QCOMPARE(m_form->Button2->text(), QStringLiteral("Open"));
    QVERIFY(!m_form->RadioButton1->isChecked());
    QVERIFY(m_form->RadioButton2->isChecked());
    QVERIFY(m_form->RadioButton3->isChecked());
    QVERIFY(!m_form->RadioButton4->isChecked());
    QVERIFY(!m_form->CheckBox9->isChecked());
    QVERIFY(m_form->CheckBox10->isChecked());
    for (int k = 0; k < 8; ++k)
        QVERIFY(m_form->ChannelBox(k)->isChecked());
    QCOMPARE(m_form->Counters.GoodCount, 0);
    QCOMPARE(m_form->Counters.DiscardCount, 0);
}

void TestForm::designGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Button1") << "Button1" << QRect(8, 8, 75, 25) << "Set";
    QTest::newRow("Button3") << "Button3" << QRect(8, 112, 75, 25) << "Send";
    QTest::newRow("Button7") << "Button7" << QRect(8, 144, 75, 25) << "Clear";
    QTest::newRow("Button6") << "Button6" << QRect(8, 376, 75, 25) << "String->HEX";
    QTest::newRow("Button5") << "Button5" << QRect(8, 424, 75, 25) << "Hex->String";
    QTest::newRow("Edit1") << "Edit1" << QRect(8, 80, 361, 21) << "";
    QTest::newRow("Memo1") << "Memo1" << QRect(96, 184, 281, 409) << "";
    QTest::newRow("iPlot1") << "iPlot1" << QRect(392, 16, 585, 497) << "";
    QTest::newRow("GroupBox2") << "GroupBox2" << QRect(120, 112, 201, 57) << QStringLiteral("发送格式");
    QTest::newRow("RadioButton2") << "RadioButton2" << QRect(104, 24, 113, 17) << QStringLiteral("十六进制");
    QTest::newRow("GroupBox4") << "GroupBox4" << QRect(128, 600, 249, 49) << QStringLiteral("接收显示选择");
    QTest::newRow("CheckBox10") << "CheckBox10" << QRect(128, 24, 97, 17) << QStringLiteral("显示曲线");
    QTest::newRow("CheckBox7") << "CheckBox7" << QRect(288, 72, 97, 17) << "Channel7";
    QTest::newRow("Label4") << "Label4" << QRect(8, 616, 105, 25) << QStringLiteral("正确的数据个数");
}

void TestForm::designGeometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    QFETCH(QString, caption);
    auto *w = m_form->findChild<QWidget *>(name);
    QVERIFY(w);
    QCOMPARE(w->geometry(), rect);
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        QCOMPARE(b->text(), caption);
    // Fixed positions: resizing the window moves nothing.
    m_form->resize(1400, 900);
    QCOMPARE(w->geometry(), rect);
}

void TestForm::radioGroupsAreIndependent()
{
    m_form->show();
    QTest::mouseClick(m_form->RadioButton1, Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(m_form->RadioButton1->isChecked());
    QVERIFY(!m_form->RadioButton2->isChecked());
    QVERIFY(m_form->RadioButton3->isChecked());
    QTest::mouseClick(m_form->RadioButton4, Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(m_form->RadioButton4->isChecked());
    QVERIFY(!m_form->RadioButton3->isChecked());
    QVERIFY(m_form->RadioButton1->isChecked());
}

void TestForm::memoConversions_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("hex to string") << "Button5" << QByteArray("41 42 43") << QByteArray("ABC");
    QTest::newRow("zero byte ends the text") << "Button5" << QByteArray("41 00 42") << QByteArray("A");
    QTest::newRow("string to hex") << "Button6" << QByteArray("AB") << QByteArray("41 42 ");
    QTest::newRow("string to hex of empty") << "Button6" << QByteArray() << QByteArray();
    QTest::newRow("clear") << "Button4" << QByteArray("anything") << QByteArray();
}

void TestForm::memoConversions()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    m_form->Memo1->SetText(before);
    m_form->findChild<QPushButton *>(button)->click();
    QCOMPARE(m_form->Memo1->Text(), after);
    QVERIFY(m_shown.isEmpty());
}

void TestForm::conversionErrorIsShownAndMemoKept()
{
    m_form->Memo1->SetText("41 GG");
    m_form->Button5->click();
    QCOMPARE(m_shown, QStringList{"varnel|'$GG' is not a valid integer value."});
    QCOMPARE(m_form->Memo1->Text(), QByteArray("41 GG"));

    // The window works on after the error.
    m_form->Memo1->SetText("41");
    m_form->Button5->click();
    QCOMPARE(m_form->Memo1->Text(), QByteArray("A"));
    QCOMPARE(m_shown.size(), 1);
}

void TestForm::shortPacketIsADiscard()
{
    m_form->CheckBox9->setChecked(true);
    m_form->OnPacket(QByteArray("U0123456789\r"));
    QCOMPARE(m_form->Counters.DiscardCount, 1);
    QCOMPARE(m_form->Label5->text(), QStringLiteral("1"));
    QCOMPARE(m_form->Counters.GoodCount, 0);
    QCOMPARE(m_form->Label2->text(), QStringLiteral("0"));
    QVERIFY(m_form->Memo1->Text().isEmpty());
    QVERIFY(m_feed.calls.empty());
    QCOMPARE(m_form->Counters.SampleIndex, quint16(0));
}

void TestForm::discardEvent()
{
    m_form->ComDataDiscard(QByteArray("xyz"));
    m_form->ComDataDiscard(QByteArray("q"));
    QCOMPARE(m_form->Counters.DiscardCount, 2);
    QCOMPARE(m_form->Label5->text(), QStringLiteral("2"));
    QCOMPARE(m_form->Counters.GoodCount, 0);
}

void TestForm::goodPacketFeedsEightChannels()
{
    QByteArray p = packet();
    p[3] = char(0x7F); p[4] = char(0xFF); p[5] = char(0xFF); // channel 1: largest
    p[24] = char(0x80);                                        // channel 8: smallest
    m_form->CheckBox3->setChecked(false);
    m_form->Counters.SampleIndex = 41;
    m_form->OnPacket(p);

    QCOMPARE(m_form->Counters.GoodCount, 1);
    QCOMPARE(m_form->Label2->text(), QStringLiteral("1"));
    QCOMPARE(m_feed.calls.size(), size_t(8));
    for (int k = 0; k < 8; ++k) {
        QCOMPARE(m_feed.calls[k].k, k);
        QCOMPARE(m_feed.calls[k].x, quint16(41));
        QCOMPARE(m_feed.calls[k].set, k != 2);
    }
    QCOMPARE(double(m_feed.calls[0].y), 2.5165820121765137);
    QCOMPARE(double(m_feed.calls[7].y), -2.516582489013672);
    QCOMPARE(m_feed.calls[1].y, 0.0f);
    QCOMPARE(m_form->Counters.SampleIndex, quint16(42));
}

void TestForm::plotSwitchOffStopsFeed()
{
    m_form->CheckBox10->setChecked(false);
    m_form->CheckBox9->setChecked(true);
    m_form->OnPacket(packet('1'));
    QCOMPARE(m_form->Counters.GoodCount, 1);
    QCOMPARE(m_form->Memo1->Text().size(), 28);
    QVERIFY(m_feed.calls.empty());
    QCOMPARE(m_form->Counters.SampleIndex, quint16(0));
}

void TestForm::sampleIndexWraps()
{
    m_form->Counters.SampleIndex = 65535;
    m_form->OnPacket(packet());
    m_form->OnPacket(packet());
    QCOMPARE(m_feed.calls.size(), size_t(16));
    QCOMPARE(m_feed.calls[0].x, quint16(65535));
    QCOMPARE(m_feed.calls[8].x, quint16(0));
    QCOMPARE(m_form->Counters.SampleIndex, quint16(1));
}

void TestForm::echo_data()
{
    QTest::addColumn<bool>("echoOn");
    QTest::addColumn<bool>("hexMode");
    QTest::addColumn<QByteArray>("packetBytes");
    QTest::addColumn<QByteArray>("memoAfterTwo");
    const QByteArray p = packet('a');
    QTest::newRow("off") << false << true << p << QByteArray();
    QByteArray noStop = p;
    noStop[27] = 'z';
    QTest::newRow("text runs on") << true << false << noStop << noStop + noStop;
    QTest::newRow("hex, 84 characters each") << true << true << p
                                             << (QByteArray("55 ") + QByteArray("61 ").repeated(26) + "0D ").repeated(2);
    QByteArray zeroAtOne = p;
    zeroAtOne[1] = '\0';
    QTest::newRow("text ends at zero byte") << true << false << zeroAtOne << QByteArray("UU");
}

void TestForm::echo()
{
    QFETCH(bool, echoOn);
    QFETCH(bool, hexMode);
    QFETCH(QByteArray, packetBytes);
    QFETCH(QByteArray, memoAfterTwo);
    m_form->CheckBox9->setChecked(echoOn);
    (hexMode ? m_form->RadioButton4 : m_form->RadioButton3)->setChecked(true);
    m_form->OnPacket(packetBytes);
    m_form->OnPacket(packetBytes);
    QCOMPARE(m_form->Memo1->Text(), memoAfterTwo);
    QCOMPARE(m_form->Counters.GoodCount, 2);
}

QTEST_MAIN(TestForm)
#include "tst_form.moc"
