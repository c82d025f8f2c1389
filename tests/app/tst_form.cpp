/*
 * Checks a whole TForm1 against fixed expectations: its start state, layout, fonts, tab order,
 * memo conversions and repaint rate, and how its controls and the receive pipeline act on each
 * other. Each test works on a new form whose errors are collected in m_shown and whose pipeline
 * writes to a RecordingFeed. Packets and discards are handed straight to the pipeline, so no bytes
 * need to pass through a port or the framer. Tests then read the result from the widgets, the
 * counters or the recorded calls.
 */
#include "../ManualFrameClock.h"
#include "../RecordingFeed.h"
#include "CaptureErrors.h"
#include "FeedChannel.h"
#include "FramePacer.h"
#include "HandlerGuard.h"
#include "ListError.h"
#include "TMemo.h"
#include "Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <limits>

namespace {

// Push buttons, radio buttons and check boxes all share the first branch. Widgets of other kinds,
// such as Edit1, Memo1 and iPlot1, give an empty string, which is what their rows in
// designGeometry_data expect.
QString captionOf(const QWidget *w)
{
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        return g->title();
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    return QString();
}

// Builds a packet the pipeline counts as good: 28 bytes, with 'U' at index 0, '\r' at index 27 and
// the fill in the 26 between them. packet('a') is therefore 55, then 61 twenty-six times, then 0D.
QByteArray packet(char fill = 0)
{
    QByteArray p(28, fill);
    p[0] = 'U';
    p[27] = '\r';
    return p;
}

} // namespace

// Qt Test calls init before and cleanup after each test function, and again for each data row, so
// no row sees widgets changed by another.
class TestForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void initialState();
    void designGeometry_data();
    void designGeometry();
    void windowAndFonts();
    void captionsFitTheirControls();
    void tabOrder();
    void countersSizeTheirLabels();
    void screenUpdatesArePaced();
    void radioGroupsAreIndependent();
    void memoConversions_data();
    void memoConversions();
    void conversionErrorIsShownAndMemoKept();
    void controlsSteerTheReceivePath_data();
    void controlsSteerTheReceivePath();
    void receivePathReachesTheWindow();

private:
    // Owned by the fixture: created in init, deleted in cleanup.
    TForm1 *m_form = nullptr;
    // Lives as long as the test object and so outlasts each form that writes to it.
    RecordingFeed m_feed;
    QStringList m_shown;
};

void TestForm::init()
{
    // Set before the form is built, so that an error shown during construction is collected too.
    CaptureErrors(m_shown, true);
    m_form = new TForm1;
    // The feed is shared by all tests, while receivePathReachesTheWindow counts its calls exactly,
    // so old calls have to go.
    m_feed.calls.clear();
    m_form->Pipeline().SetFeedChannel(&m_feed);
}

void TestForm::cleanup()
{
    // The form goes first, while errors are still being collected; the presenter is reset after
    // it.
    delete m_form;
    m_form = nullptr;
    HandlerGuard::SetPresenter({});
}

void TestForm::initialState()
{
    // The global pointer has to follow the newest form, since each test creates another one.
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
    // ChannelBox counts from zero while the object names count from one: index 2 is CheckBox3.
    for (int k = 0; k < 8; ++k)
        QVERIFY(m_form->ChannelBox(k)->isChecked());
    QCOMPARE(m_form->Counters.GoodCount(), 0);
    QCOMPARE(m_form->Counters.DiscardCount(), 0);
}

// Rectangles are x, y, width and height inside the named parent, not inside the window. Label2 and
// Label5 have no row because their size follows their text; windowAndFonts checks their positions
// instead.
void TestForm::designGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QString>("caption");
    const QString window = QStringLiteral("Form1");
    // The name serves both as the row's tag and as the object name that designGeometry looks up.
    auto row = [](const char *name, const QString &parent, QRect rect, const QString &caption) {
        QTest::newRow(name) << QString::fromLatin1(name) << parent << rect << caption;
    };
    row("Button1", window, {8, 8, 75, 25}, "Set");
    row("Button2", window, {96, 8, 75, 25}, "Open");
    row("Edit1", window, {8, 80, 361, 21}, "");
    row("Button3", window, {8, 112, 75, 25}, "Send");
    row("Button7", window, {8, 144, 75, 25}, "Clear");
    row("GroupBox2", window, {120, 112, 201, 57}, QStringLiteral("发送格式"));
    row("RadioButton1", "GroupBox2", {8, 24, 113, 17}, QStringLiteral("字符串"));
    // Reaches past its group box: 104 + 113 = 217, but GroupBox2 is 201 wide.
    // captionsFitTheirControls allows for this by counting the visible part.
    row("RadioButton2", "GroupBox2", {104, 24, 113, 17}, QStringLiteral("十六进制"));
    row("Memo1", window, {96, 184, 281, 409}, "");
    row("GroupBox3", window, {8, 216, 81, 97}, QStringLiteral("接收显示"));
    row("RadioButton3", "GroupBox3", {8, 32, 113, 17}, QStringLiteral("字符串"));
    row("RadioButton4", "GroupBox3", {8, 72, 113, 17}, QStringLiteral("十六进制"));
    row("Button4", window, {8, 328, 75, 25}, "Clear");
    row("Button6", window, {8, 376, 75, 25}, "String->HEX");
    row("Button5", window, {8, 424, 75, 25}, "Hex->String");
    row("Label6", window, {8, 544, 73, 25}, QStringLiteral("Discard次数"));
    row("Label4", window, {8, 616, 105, 25}, QStringLiteral("正确的数据个数"));
    row("GroupBox4", window, {128, 600, 249, 49}, QStringLiteral("接收显示选择"));
    row("CheckBox9", "GroupBox4", {8, 24, 97, 17}, QStringLiteral("显示数据"));
    row("CheckBox10", "GroupBox4", {128, 24, 97, 17}, QStringLiteral("显示曲线"));
    row("iPlot1", window, {392, 16, 585, 497}, "");
    row("GroupBox1", window, {400, 528, 561, 105}, QStringLiteral("通道选择"));
    // The eight channel boxes stand in two rows of four. For n = 6 the column is (6 - 1) % 4 = 1,
    // so the left edge is 152 and the top is 72.
    const int lefts[] = {24, 152, 288, 432};
    for (int n = 1; n <= 8; ++n) {
        const QByteArray name = "CheckBox" + QByteArray::number(n);
        row(name.constData(), "GroupBox1", {lefts[(n - 1) % 4], n <= 4 ? 24 : 72, 97, 17},
            QStringLiteral("Channel%1").arg(n));
    }
}

void TestForm::designGeometry()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, rect);
    QFETCH(QString, caption);
    auto *w = m_form->findChild<QWidget *>(name);
    QVERIFY(w);
    // A matching rectangle alone would not do: the same numbers under another parent are a
    // different place on the screen.
    QCOMPARE(w->parentWidget()->objectName(), parent);
    QCOMPARE(w->geometry(), rect);
    QCOMPARE(captionOf(w), caption);
    // Fixed positions: resizing the window moves nothing.
    m_form->resize(1400, 900);
    QCOMPARE(w->geometry(), rect);
}

void TestForm::windowAndFonts()
{
    QCOMPARE(m_form->pos(), QPoint(208, 161));
    QCOMPARE(m_form->size(), QSize(990, 652));
    QCOMPARE(m_form->backgroundRole(), QPalette::Button);
    // pixelSize() returns -1 for a font set in points, so this also requires the size to be given
    // in pixels, independent of the screen's resolution.
    QCOMPARE(m_form->font().pixelSize(), 11);
    QCOMPARE(m_form->Label4->font().pixelSize(), 11);
    QCOMPARE(m_form->Memo1->font().pixelSize(), 13);
    // The value labels stand at their place, sized to their text.
    QCOMPARE(m_form->Label5->pos(), QPoint(24, 512));
    QCOMPARE(m_form->Label2->pos(), QPoint(24, 576));
    // No length limit on the edit box (a plain line edit stops at 32767).
    m_form->Edit1->setText(QString(40000, u'5'));
    QCOMPARE(m_form->Edit1->text().size(), 40000);
}

// Every caption is drawn whole at the design sizes with the fonts in use:
// where a control reaches past its group box, only the part inside counts.
void TestForm::captionsFitTheirControls()
{
    QStringList names{"Label2", "Label4", "Label5", "Label6"};
    for (int n = 1; n <= 10; ++n) {
        names << QStringLiteral("CheckBox%1").arg(n);
        if (n <= 7)
            names << QStringLiteral("Button%1").arg(n);
        if (n <= 4)
            names << QStringLiteral("RadioButton%1").arg(n) << QStringLiteral("GroupBox%1").arg(n);
    }
    for (const QString &name : std::as_const(names)) {
        QWidget *w = m_form->findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        const QString caption = captionOf(w);
        const QFontMetrics metrics(w->font());
        const int textWidth = metrics.horizontalAdvance(caption);
        // The full width is the limit for labels and group boxes; buttons get a narrower one
        // below.
        int room = w->width();
        if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            QStyleOptionButton option;
            option.initFrom(b);
            option.text = caption;
            // The style decides how much an indicator or a frame takes away, so the text area is
            // asked from it for the kind of button at hand.
            const QStyle::SubElement contents = qobject_cast<QPushButton *>(w) ? QStyle::SE_PushButtonContents
                : qobject_cast<QRadioButton *>(w) ? QStyle::SE_RadioButtonContents
                                                  : QStyle::SE_CheckBoxContents;
            const QRect inside = b->style()->subElementRect(contents, &option, b);
            // Cuts the control off at its parent's right edge. For RadioButton2 that is min(113,
            // 201 - 104) = 97.
            const int visibleRight = std::min(w->width(), w->parentWidget()->width() - w->x());
            // QRect::right() is the last pixel inside the rectangle, hence the + 1 to turn it into
            // an end that can be subtracted from.
            room = std::min(inside.right() + 1, visibleRight) - inside.left();
        } else if (auto *l = qobject_cast<QLabel *>(w)) {
            // Labels are checked for height as well, so a taller font cannot have its lines cut
            // off.
            QVERIFY2(metrics.height() <= l->height(), qPrintable(w->objectName()));
        }
        QVERIFY2(textWidth <= room, qPrintable(QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                                                   .arg(w->objectName(), caption).arg(textWidth).arg(room)));
    }
}

void TestForm::tabOrder()
{
    const QStringList expected{"Button1", "Button2", "Button3", "Button4", "Memo1", "Edit1",
                               "Button6", "Button5", "iPlot1", "CheckBox1", "CheckBox2",
                               "CheckBox3", "CheckBox4", "CheckBox5", "CheckBox6", "CheckBox7",
                               "CheckBox8", "Button7", "RadioButton1", "RadioButton2",
                               "RadioButton3", "RadioButton4", "CheckBox9", "CheckBox10"};
    QStringList chain;
    QWidget *w = m_form->Button1;
    // The focus chain is a ring that also holds widgets not listed here, such as the form itself;
    // those are passed over. The walk ends on returning to Button1, or once it has one name more
    // than the 24 expected, so a wrong chain fails the comparison instead of looping on.
    do {
        if (expected.contains(w->objectName()))
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != m_form->Button1 && chain.size() <= expected.size());
    QCOMPARE(chain, expected);
}

// The counters wrap to a minus sign, and their labels grow to show it.
void TestForm::countersSizeTheirLabels()
{
    QCOMPARE(m_form->Label2->size(), m_form->Label2->sizeHint());
    // Starting at 2147483647, a single packet or discard is enough to wrap the counter to
    // -2147483648, the longest text a label has to hold.
    m_form->Counters.good = std::numeric_limits<qint32>::max();
    m_form->Counters.discard = std::numeric_limits<qint32>::max();
    m_form->Pipeline().OnPacket(packet());
    m_form->Pipeline().ComDataDiscard("x");
    QCOMPARE(m_form->Label2->text(), QStringLiteral("-2147483648"));
    QCOMPARE(m_form->Label5->text(), QStringLiteral("-2147483648"));
    for (QLabel *label : {m_form->Label2, m_form->Label5})
        QCOMPARE(label->size(), label->sizeHint());
    // Counting goes on upwards from the minimum after the wrap.
    m_form->Pipeline().OnPacket(packet());
    QCOMPARE(m_form->Label2->text(), QStringLiteral("-2147483647"));
    QCOMPARE(m_form->Label2->size(), m_form->Label2->sizeHint());
}

namespace {

// The texts a label showed, one per paint of it.
class PaintedTexts : public QObject {
public:
    // Watches from outside through an event filter, so the label under test stays an ordinary
    // QLabel. Qt drops the filter when this object is destroyed.
    explicit PaintedTexts(QLabel *label) : m_label(label) { label->installEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_label && e->type() == QEvent::Paint)
            texts << m_label->text();
        // Returning false lets the label handle the event; true would swallow the paint and leave
        // the label undrawn.
        return false;
    }

private:
    QLabel *m_label;
};

} // namespace

// Packets every millisecond change the counter a thousand times a second: its
// text follows each one at once, the window repaints at most once a frame,
// the last value reaches the screen, and the window under the counter is not
// repainted for it.
void TestForm::screenUpdatesArePaced()
{
    m_form->show();
    // Paint events come only once the window is really on the screen; without this wait the counts
    // below could be zero for the wrong reason.
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
    // Time moves only by the Advance calls below, which keeps the number of frames independent of
    // the machine's speed.
    ManualFrameClock clock(FramePacer::Ensure(m_form));
    // Comes before the watchers are attached, so paints from showing the window are not held
    // against the packets.
    clock.Advance(0);
    PaintedTexts counter(m_form->Label2);
    // Label4 keeps its text throughout, so a paint of it would mean that more than the counter was
    // redrawn.
    PaintedTexts window(m_form->Label4);
    int windowPaints = 0;
    // Counts the form's own paint events; an event filter on the form does not see those sent to
    // its children. It overrides just a virtual method, so it needs no Q_OBJECT, which a local
    // class could not have.
    struct : QObject {
        int *count;
        bool eventFilter(QObject *, QEvent *e) override
        {
            *count += e->type() == QEvent::Paint;
            return false;
        }
    } formPaints;
    formPaints.count = &windowPaints;
    m_form->installEventFilter(&formPaints);

    int sent = 0;
    // One packet per millisecond makes 300 text changes, while the limit checked below is 300 * 60
    // / 1000 + 2 = 20 paints.
    const qint64 spanMs = 300;
    while (sent < spanMs) {
        m_form->Pipeline().OnPacket(packet());
        ++sent;
        // Read before the clock moves: the text must not wait for a frame, only the painting may.
        QCOMPARE(m_form->Label2->text(), QString::number(sent));
        clock.Advance(ManualFrameClock::Ms);
    }
    // 20 ms is longer than a frame at 60 per second (about 16.7 ms), so a repaint still pending
    // gets its turn.
    clock.Advance(20 * ManualFrameClock::Ms); // the last frame
    // With no paint at all the empty string makes the comparison fail, where last() on an empty
    // list would abort the run.
    QCOMPARE(counter.texts.isEmpty() ? QString() : counter.texts.last(), QString::number(sent));
    QVERIFY2(sent > 60, qPrintable(QString::number(sent)));
    // 60 frames a second, with one frame of slack at each end.
    QVERIFY2(counter.texts.size() <= spanMs * 60 / 1000 + 2,
             qPrintable(QStringLiteral("%1 paints in %2 ms").arg(counter.texts.size()).arg(spanMs)));
    QCOMPARE(windowPaints, 0);
    QVERIFY(window.texts.isEmpty());
}

void TestForm::radioGroupsAreIndependent()
{
    m_form->show();
    // The point lies near the left edge, on the indicator, where the button reacts however short
    // its caption is.
    QTest::mouseClick(m_form->RadioButton1, Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(m_form->RadioButton1->isChecked());
    QVERIFY(!m_form->RadioButton2->isChecked());
    // Qt makes radio buttons exclude each other among siblings of one parent. The pairs sit in
    // GroupBox2 and GroupBox3, so a choice in one must leave the other alone.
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
    // Each byte becomes two digits and a space, the last one included, so the expected text ends
    // in a space.
    QTest::newRow("string to hex") << "Button6" << QByteArray("AB") << QByteArray("41 42 ");
    QTest::newRow("string to hex of empty") << "Button6" << QByteArray() << QByteArray();
    QTest::newRow("clear") << "Button4" << QByteArray("anything") << QByteArray();
}

void TestForm::memoConversions()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // The memo is both source and target: the buttons replace its text with the converted one.
    m_form->Memo1->SetText(before);
    m_form->findChild<QPushButton *>(button)->click();
    QCOMPARE(m_form->Memo1->Text(), after);
    QVERIFY(m_shown.isEmpty());
}

void TestForm::conversionErrorIsShownAndMemoKept()
{
    // The first pair is valid and the second is not. The memo must keep all of "41 GG", so a
    // conversion may not write "A" before it has read everything.
    m_form->Memo1->SetText("41 GG");
    m_form->Button5->click();
    QCOMPARE(m_shown, QStringList{"varnel|'$GG' is not a valid integer value."});
    QCOMPARE(m_form->Memo1->Text(), QByteArray("41 GG"));

    // The window works on after the error.
    m_form->Memo1->SetText("41");
    m_form->Button5->click();
    QCOMPARE(m_form->Memo1->Text(), QByteArray("A"));
    // Still the one error from before: the second conversion added none.
    QCOMPARE(m_shown.size(), 1);
}

// Each control that steers the receive path reaches its state at once,
// whether the user clicks it or code sets it.
void TestForm::controlsSteerTheReceivePath_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("byUser");
    // Gives ten rows, five controls each switched in two ways, with tags such as "CheckBox9
    // clicked". CheckBox3 and CheckBox8 stand in for the channel boxes.
    for (bool byUser : {true, false}) {
        const char *how = byUser ? "clicked" : "set from code";
        for (const char *control : {"CheckBox9", "RadioButton4", "CheckBox10", "CheckBox3", "CheckBox8"})
            QTest::addRow("%s %s", control, how) << QString::fromLatin1(control) << byUser;
    }
}

void TestForm::controlsSteerTheReceivePath()
{
    QFETCH(QString, control);
    QFETCH(bool, byUser);
    using Echo = Acquisition::Echo;
    const Acquisition &path = m_form->Pipeline();
    auto *button = m_form->findChild<QAbstractButton *>(control);
    QVERIFY(button);
    // setChecked() emits toggled() but not clicked(), so the rows set from code fail if the form
    // listens for clicks alone.
    const auto toggle = [&] {
        if (byUser) {
            m_form->show();
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, 8));
        } else {
            button->setChecked(!button->isChecked());
        }
    };
    // What the window starts with.
    QCOMPARE(path.EchoMode(), Echo::Off);
    QVERIFY(path.Plotting());
    for (int k = 0; k < 8; ++k)
        QVERIFY(path.ChannelSet(k));

    // A radio button cannot be switched off by clicking it again, so this case returns to text
    // through RadioButton3 and leaves before the double toggle below. CheckBox9 is switched on
    // first because the echo starts as Off.
    if (control == "RadioButton4") {
        m_form->CheckBox9->setChecked(true);
        QCOMPARE(path.EchoMode(), Echo::Text);
        toggle();
        QCOMPARE(path.EchoMode(), Echo::Hex);
        m_form->RadioButton3->setChecked(true);
        QCOMPARE(path.EchoMode(), Echo::Text);
        return;
    }
    toggle();
    if (control == "CheckBox9")
        QCOMPARE(path.EchoMode(), Echo::Text);
    else if (control == "CheckBox10")
        QVERIFY(!path.Plotting());
    // Compares all eight, so switching one channel must neither miss its own index nor disturb
    // another.
    for (int k = 0; k < 8; ++k)
        QCOMPARE(path.ChannelSet(k), m_form->ChannelBox(k)->isChecked());
    // The second toggle has to bring back exactly the state checked at the start.
    toggle();
    QCOMPARE(path.EchoMode(), Echo::Off);
    QVERIFY(path.Plotting());
    for (int k = 0; k < 8; ++k)
        QVERIFY(path.ChannelSet(k));
}

// What the receive path reports reaches the labels, the memo and the feed.
void TestForm::receivePathReachesTheWindow()
{
    m_form->CheckBox9->setChecked(true);
    m_form->RadioButton4->setChecked(true);
    // Channel 3 is switched off before the packet arrives and shows up below as index 2.
    m_form->CheckBox3->setChecked(false);
    m_form->Pipeline().OnPacket(packet('a'));
    // Starts and ends like a good packet but has 12 bytes instead of 28, so it counts as
    // discarded.
    m_form->Pipeline().OnPacket(QByteArray("U0123456789\r"));
    m_form->Pipeline().ComDataDiscard("xyz");
    QCOMPARE(m_form->Label2->text(), QStringLiteral("1"));
    // One for the short packet and one for the direct ComDataDiscard call.
    QCOMPARE(m_form->Label5->text(), QStringLiteral("2"));
    // The good packet alone is echoed, all 28 bytes of it with the start and stop bytes; neither
    // discard leaves text in the memo.
    QCOMPARE(m_form->Memo1->Text(), QByteArray("55 ") + QByteArray("61 ").repeated(26) + "0D ");
    // One call per channel for the good packet and none for the discarded data. The channel that
    // is switched off is still called, with set false, so the calls stay in step with the channel
    // index.
    QCOMPARE(m_feed.calls.size(), size_t(8));
    for (int k = 0; k < 8; ++k)
        QCOMPARE(m_feed.calls[k].set, k != 2);
    // Advances once per good packet, not once per channel or discard.
    QCOMPARE(m_form->Counters.SampleIndex, quint64(1));

    // A channel that no longer exists ends the packet and leaves the handler.
    m_feed.failAt = 3;
    QVERIFY_THROWS_EXCEPTION(EListError, m_form->Pipeline().OnPacket(packet()));
    // The index moves on only when a packet has gone through completely, so the one that threw
    // partway leaves it at 1.
    QCOMPARE(m_form->Counters.SampleIndex, quint64(1));
}

// Creates the QApplication that widgets need before init builds the first form.
QTEST_MAIN(TestForm)
#include "tst_form.moc"
