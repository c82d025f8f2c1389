/*
 * Drives the memo, which holds plain bytes, and checks them with the caret, selection, scroll
 * position and row layout. Some tests use the main window's own memo, filled by SetText, by
 * packets sent down the pipeline or by the conversion buttons. Others use a memo of the same size
 * standing alone, worked by key, mouse and menu events. Around every test, init and cleanup build
 * and destroy a window, with the error boxes collected in a list that the tests can compare.
 */
#include "CaptureErrors.h"
#include "HandlerGuard.h"
#include "HexText.h"
#include "TMemo.h"
#include "Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// Gives the 255 bytes 1 to 255 in rising order. Zero is left out because it ends the memo's text,
// so a text holding it could not read back whole.
QByteArray allBytesFrom1()
{
    QByteArray bytes;
    for (int b = 1; b < 256; ++b)
        bytes += char(b);
    return bytes;
}

// Builds a 28-byte packet: 'U', 26 times 'p', then CR. The given bytes are written last, so they
// can replace the first or the closing byte too: {27, '\n'} gives a packet that ends in LF.
// Offsets must lie in 0 to 27.
QByteArray packetOf(std::initializer_list<std::pair<int, char>> bytes)
{
    QByteArray packet(28, 'p');
    packet[0] = 'U';
    packet[27] = '\r';
    for (const auto &[offset, value] : bytes)
        packet[offset] = value;
    return packet;
}

// A shown memo as the window has it: 281 x 409 with a 13-pixel font.
std::unique_ptr<TMemo> shownMemo()
{
    auto memo = std::make_unique<TMemo>();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    memo->setFont(font);
    memo->resize(281, 409);
    memo->show();
    return memo;
}

// Finds an action by the start of its text, with the mnemonic marks taken out, so whatever follows
// the command's name does not matter. The text is a copy, so the action keeps its marks. The first
// match wins; without one the result is null, which the callers below do not expect.
QAction *menuAction(QMenu *menu, const QString &prefix)
{
    for (QAction *a : menu->actions())
        if (a->text().remove(u'&').startsWith(prefix))
            return a;
    return nullptr;
}

} // namespace

class TestMemo : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void everyByteReadsBack_data();
    void everyByteReadsBack();
    void appendIsByteExact();
    void textEchoThenStringToHexGivesPacketBytes();
    void conversionButtons_data();
    void conversionButtons();
    void conversionsAreInverse();
    void typingAndEnter();
    void pageAndDocumentKeys();
    void tabOrderPassesThroughMemo();
    void pasteTurnsBreaksIntoCrLf();
    void selectionIsReplaced();
    void contextMenuCommands();
    void followsEndOnlyWhenAtEnd();
    void wrapsAtWidgetWidth();
    void controlBytesAreVisible_data();
    void controlBytesAreVisible();

private:
    // Held only while a test runs: made in init, released in cleanup.
    std::unique_ptr<TForm1> m_form;
    QStringList m_shown; // error boxes, as the guard would show them
};

// The error list is hooked up before the window is built, so that an error raised during its
// construction lands in the list and not in a box that would wait for a user.
void TestMemo::init()
{
    CaptureErrors(m_shown);
    m_form = std::make_unique<TForm1>();
}

// The window goes first, while its errors are still caught; after that the presenter is emptied,
// so that none stays set between tests.
void TestMemo::cleanup()
{
    m_form.reset();
    HandlerGuard::SetPresenter({});
}

// One row for each of the 256 values, named by its hex form, such as 0x0D. The counter is an int
// because a char could not count to 256.
void TestMemo::everyByteReadsBack_data()
{
    QTest::addColumn<int>("byte");
    for (int b = 0; b < 256; ++b)
        QTest::addRow("0x%02X", b) << b;
}

void TestMemo::everyByteReadsBack()
{
    QFETCH(int, byte);
    TMemo *memo = m_form->Memo1;
    // The neighbours on both sides show whether the byte was dropped, doubled or joined with what
    // stands next to it. For byte 0 the array still has three bytes, and the memo is to keep the
    // "a" before it.
    const QByteArray text = QByteArray("a") + char(byte) + "z";
    memo->SetText(text);
    QCOMPARE(memo->Text(), byte == 0 ? QByteArray("a") : text); // zero ends the text
}

// First the 255 bytes in one go, then the same kind of content in pieces, where a CR at the end of
// one append meets an LF at the start of the next.
void TestMemo::appendIsByteExact()
{
    TMemo *memo = m_form->Memo1;
    const QByteArray all = allBytesFrom1();
    memo->SetText(all);
    QCOMPARE(memo->Text(), all);
    // Appended in pieces that split CR LF and lone breaks between appends.
    memo->Clear();
    // Grows alongside the memo by what each append should add. The piece "tail\0dropped" is built
    // with its length, 12, since it would otherwise end at the zero; it adds "tail". The CR
    // appended after it must still arrive, so a zero cuts its own piece and not the later ones.
    QByteArray expected;
    for (const QByteArray &piece : {QByteArray("ab\r"), QByteArray("\ncd\r"), QByteArray("x\n"), QByteArray("\n\r"),
                                    all, QByteArray("tail\0dropped", 12), QByteArray("\r")}) {
        memo->Append(piece);
        expected += piece.left(piece.indexOf('\0') < 0 ? piece.size() : piece.indexOf('\0'));
    }
    QCOMPARE(memo->Text(), expected);
}

// Sends packets through the pipeline as text and then converts the memo to hex, so that a byte
// changed on its way into the memo would show up as a wrong pair.
void TestMemo::textEchoThenStringToHexGivesPacketBytes()
{
    m_form->CheckBox9->setChecked(true);
    m_form->RadioButton3->setChecked(true);
    m_form->CheckBox10->setChecked(false);
    const QByteArray packets[] = {
        packetOf({}),                                         // ends in its CR
        packetOf({{5, '\n'}, {6, '\r'}, {7, '\r'}, {8, '\n'}}), // LF, CR CR LF inside
        packetOf({{3, char(0x80)}, {4, char(0xFF)}, {27, '\n'}}),
        packetOf({{1, '\0'}}),                                // only its "U" is echoed
        packetOf({{9, '\x01'}, {10, '\t'}}),
    };
    // The expected echo: each packet up to its first zero, or whole if it has none. The fourth
    // packet has its zero at offset 1 and so adds a single 'U'.
    QByteArray echoed;
    for (const QByteArray &p : packets) {
        m_form->Pipeline().OnPacket(p);
        echoed += p.left(p.indexOf('\0') < 0 ? p.size() : p.indexOf('\0'));
    }
    QCOMPARE(m_form->Memo1->Text(), echoed);
    m_form->Button6->click();
    QCOMPARE(m_form->Memo1->Text(), BytesToHex(echoed));
    // Written out by hand, so this check does not rest on BytesToHex, which made the expected
    // value above. It covers the first packet, 55, 26 times 70 and 0D, and the 55 that opens the
    // second.
    QVERIFY(m_form->Memo1->Text().startsWith("55 70 70 70 70 70 70 70 70 70 70 70 70 70 70 70 70 70 70 70 70 70 70 "
                                             "70 70 70 70 0D 55 "));
    QVERIFY(m_shown.isEmpty());
}

// Each row gives the memo before the click, the direction, the memo after it and the error shown,
// where an empty error means that no box may appear. In the failing rows the result equals the
// input: a conversion that fails leaves the memo as it was.
void TestMemo::conversionButtons_data()
{
    QTest::addColumn<QByteArray>("memo");
    QTest::addColumn<bool>("toHex");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QString>("error");

    QTest::newRow("hex->string spaced") << QByteArray("41 42 43") << false << QByteArray("ABC") << QString();
    // Spaces between pairs are skipped but a line break is not: CR LF is taken as the next two
    // digits, hence the odd text within the quotes of the message.
    QTest::newRow("hex->string line break fails") << QByteArray("41 42\r\n43") << false << QByteArray("41 42\r\n43")
                                                  << QStringLiteral("'$\r\n' is not a valid integer value.");
    QTest::newRow("hex->string final break fails") << QByteArray("41 42\r\n") << false << QByteArray("41 42\r\n")
                                                   << QStringLiteral("'$\r\n' is not a valid integer value.");
    // The pair 41 is good and comes first, yet the memo must not end up half converted.
    QTest::newRow("hex->string GG fails") << QByteArray("41GG") << false << QByteArray("41GG")
                                          << QStringLiteral("'$GG' is not a valid integer value.");
    // The bytes are 'A', zero and 'B'; the zero ends the memo's text, so 'A' is left and no error
    // is shown.
    QTest::newRow("hex->string zero ends it") << QByteArray("41 00 42") << false << QByteArray("A") << QString();
    // The single digit at the end makes no pair and is dropped without an error.
    QTest::newRow("hex->string lower case, odd") << QByteArray("ff 0d 0a 4") << false << QByteArray("\xff\r\n")
                                                 << QString();
    QTest::newRow("hex->string to a lone CR") << QByteArray("41 0D 42") << false << QByteArray("A\rB") << QString();
    QTest::newRow("string->hex empty") << QByteArray() << true << QByteArray() << QString();
    QTest::newRow("string->hex CR LF") << QByteArray("AB\r\nC") << true << QByteArray("41 42 0D 0A 43 ") << QString();
    QTest::newRow("string->hex lone CR, lone LF") << QByteArray("\rA\n") << true << QByteArray("0D 41 0A ")
                                                  << QString();
}

void TestMemo::conversionButtons()
{
    QFETCH(QByteArray, memo);
    QFETCH(bool, toHex);
    QFETCH(QByteArray, result);
    QFETCH(QString, error);
    m_form->Memo1->SetText(memo);
    (toHex ? m_form->Button6 : m_form->Button5)->click();
    QCOMPARE(m_form->Memo1->Text(), result);
    // Compares the whole list, so a second box, or one beside a conversion that worked, fails the
    // row as well.
    QCOMPARE(m_shown, error.isEmpty() ? QStringList() : QStringList{error});
}

// To hex and back must give the same bytes for the values 1 to 255, lone CR and LF among them.
void TestMemo::conversionsAreInverse()
{
    const QByteArray all = allBytesFrom1();
    m_form->Memo1->SetText(all);
    m_form->Button6->click();
    // Two digits and a space for each byte, the last one included: 255 bytes become 765.
    QCOMPARE(m_form->Memo1->Text().size(), 3 * all.size());
    m_form->Button5->click();
    QCOMPARE(m_form->Memo1->Text(), all);
    m_form->Button4->click();
    QCOMPARE(m_form->Memo1->Text(), QByteArray());
}

// Follows one text through typing, Enter, deletion, undo and redo. Undo goes by steps: a run of
// typed characters is one step, Enter is another, and what is typed after it starts a third.
void TestMemo::typingAndEnter()
{
    auto memo = shownMemo();
    QTest::keyClicks(memo.get(), QStringLiteral("Hi "));
    for (const QString &typed : {QStringLiteral("\u00e9"), QStringLiteral("\u20ac")}) // Latin-1, and not
        QTest::sendKeyEvent(QTest::Click, memo.get(), Qt::Key_unknown, typed, Qt::NoModifier);
    QTest::keyClick(memo.get(), Qt::Key_Return);
    QTest::keyClicks(memo.get(), QStringLiteral("x"));
    QCOMPARE(memo->Text(), QByteArray("Hi \xe9?\r\nx"));
    // Puts the caret between the break and the x, so that Backspace meets the CR LF from behind.
    QTest::keyClick(memo.get(), Qt::Key_Left);
    QTest::keyClick(memo.get(), Qt::Key_Backspace); // the whole CR LF
    QCOMPARE(memo->Text(), QByteArray("Hi \xe9?x"));
    QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo->Text(), QByteArray("Hi \xe9?\r\nx"));
    QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier); // the typed x
    QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier); // Enter
    QCOMPARE(memo->Text(), QByteArray("Hi \xe9?"));
    // Takes back "Hi ", the e acute and the question mark together, as they were typed without a
    // break between them.
    QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier); // the typed run
    QCOMPARE(memo->Text(), QByteArray());
    QTest::keyClick(memo.get(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(memo->Text(), QByteArray("Hi \xe9?"));

    QTest::keyClick(memo.get(), Qt::Key_Home);
    QTest::keyClick(memo.get(), Qt::Key_Delete);
    QTest::keyClick(memo.get(), Qt::Key_End);
    QTest::keyClicks(memo.get(), QStringLiteral("!"));
    QCOMPARE(memo->Text(), QByteArray("i \xe9?!"));
    QTest::keyClick(memo.get(), Qt::Key_Tab); // not a character in the memo: it moves the focus
    QCOMPARE(memo->Text(), QByteArray("i \xe9?!"));
}

// Lines of six bytes, four letters and CR LF, make positions easy to work out: line n starts at 6
// * n, and its end, before the break, is at 6 * n + 4.
void TestMemo::pageAndDocumentKeys()
{
    auto memo = shownMemo();
    QByteArray text;
    for (int i = 0; i < 100; ++i)
        text += "line\r\n";
    memo->SetText(text);
    QScrollBar *bar = memo->verticalScrollBar();
    const MemoEditor &editor = memo->Editor();
    const int page = bar->pageStep();
    QVERIFY(page > 5);
    QCOMPARE(bar->maximum(), 101 - page); // 100 lines and the empty one after the last break

    QTest::keyClick(memo.get(), Qt::Key_PageDown);
    QCOMPARE(editor.CaretRow(), page);
    QCOMPARE(bar->value(), page);
    // One row below the page, so that the page up further down lands on row 1 and not on row 0,
    // where a caret stopped at the top would look the same.
    QTest::keyClick(memo.get(), Qt::Key_Down);
    QTest::keyClick(memo.get(), Qt::Key_End);
    QCOMPARE(editor.Caret(), qint64(page + 1) * 6 + 4);
    QTest::keyClick(memo.get(), Qt::Key_PageUp, Qt::ShiftModifier);
    // Row 1, column 4, which is byte 10. The selection's other end stays where the caret was
    // before Shift was held.
    QCOMPARE(editor.SelectionStart(), 6 + 4); // a page up, same column
    QCOMPARE(editor.SelectionEnd(), qint64(page + 1) * 6 + 4);
    QTest::keyClick(memo.get(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(editor.Caret(), text.size());
    QCOMPARE(bar->value(), bar->maximum());
    // The caret went to the end of the text before this, and with no Shift, so the new selection
    // starts from there and takes in the 600 bytes.
    QTest::keyClick(memo.get(), Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(editor.SelectedBytes(), text);
    QCOMPARE(bar->value(), 0);
}

void TestMemo::tabOrderPassesThroughMemo()
{
    m_form->show();
    // Focus needs an active window: without one, focusWidget() may be null and the key below would
    // have no target.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->Button4->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_form->Memo1);
    QTest::keyClick(m_form->Memo1, Qt::Key_Tab); // moves on, types nothing
    QCOMPARE(QApplication::focusWidget(), m_form->Edit1);
    QCOMPARE(m_form->Memo1->Text(), QByteArray());
    QTest::keyClick(m_form->Edit1, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), m_form->Memo1);
}

// Pasted breaks of the three kinds, LF, CR LF and CR, each become one CR LF, and a character
// outside Latin-1 becomes a question mark. SetText and copying, in contrast, leave lone breaks as
// they are.
void TestMemo::pasteTurnsBreaksIntoCrLf()
{
    auto memo = shownMemo();
    memo->SetText("[]");
    // SetText leaves the caret at the start, so one step to the right puts it between the
    // brackets.
    QTest::keyClick(memo.get(), Qt::Key_Right);
    QGuiApplication::clipboard()->setText(QStringLiteral("a\nb\r\nc\rd\u4e2d"));
    QTest::keyClick(memo.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(memo->Text(), QByteArray("[a\r\nb\r\nc\r\nd?]"));
    QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier); // the paste is one step
    QCOMPARE(memo->Text(), QByteArray("[]"));

    // Copy gives the bytes as they are, lone breaks included.
    memo->SetText("x\ry\n");
    QTest::keyClick(memo.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("x\ry\n"));
}

void TestMemo::selectionIsReplaced()
{
    auto memo = shownMemo();
    memo->SetText("hello world");
    QWidget *view = memo->viewport();
    QTest::keyClick(memo.get(), Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(memo.get(), Qt::Key_Right, Qt::ShiftModifier);
    // The first letter replaces the five selected bytes; the other four follow it at the caret.
    QTest::keyClicks(memo.get(), QStringLiteral("HELLO"));
    QCOMPARE(memo->Text(), QByteArray("HELLO world"));

    // A double click selects the word under the mouse.
    const MemoLayout &layout = memo->Editor().Layout();
    const int rowMiddle = QFontMetrics(memo->font()).height() / 2 + 2;
    // Byte 8 of "HELLO world" is the 'r'. Two pixels past its left edge is well within the word,
    // whatever the font's widths.
    const int inWorld = int(layout.XOf(0, 8)) + 2;
    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(inWorld, rowMiddle));
    QCOMPARE(memo->Editor().SelectedBytes(), QByteArray("world"));
    QTest::keyClicks(memo.get(), QStringLiteral("there"));
    QCOMPARE(memo->Text(), QByteArray("HELLO there"));

    // Dragging from the left edge to the far right selects the row.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(0, rowMiddle));
    // The far right lies beyond the end of the text, and the selection still has to stop at the
    // row's last byte.
    QTest::mouseMove(view, QPoint(view->width() - 1, rowMiddle));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(view->width() - 1, rowMiddle));
    QCOMPARE(memo->Editor().SelectedBytes(), QByteArray("HELLO there"));
    QTest::keyClick(memo.get(), Qt::Key_Return);
    QCOMPARE(memo->Text(), QByteArray("\r\n"));
    QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo->Text(), QByteArray("HELLO there"));
    // Undo brings back the selection that Enter replaced, as well as the text.
    QCOMPARE(memo->Editor().SelectedBytes(), QByteArray("HELLO there"));
}

// The caller owns the menu. A new one is made after each change to the memo, so that the enabled
// states checked are those of that moment.
void TestMemo::contextMenuCommands()
{
    auto memo = shownMemo();
    memo->SetText("one two");
    std::unique_ptr<QMenu> menu(memo->CreateContextMenu());
    QVERIFY(!menuAction(menu.get(), "Copy")->isEnabled());
    // SetText is no step to undo, so a memo just filled has nothing to take back.
    QVERIFY(!menuAction(menu.get(), "Undo")->isEnabled());
    menuAction(menu.get(), "Select All")->trigger();
    menu.reset(memo->CreateContextMenu());
    QVERIFY(menuAction(menu.get(), "Cut")->isEnabled());
    menuAction(menu.get(), "Cut")->trigger();
    QCOMPARE(memo->Text(), QByteArray());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("one two"));
    menu.reset(memo->CreateContextMenu());
    menuAction(menu.get(), "Paste")->trigger();
    // The first paste leaves the caret behind its text, so the second adds to it. They are two
    // steps, and the Undo below takes back the later one alone.
    menuAction(menu.get(), "Paste")->trigger();
    QCOMPARE(memo->Text(), QByteArray("one twoone two"));
    menu.reset(memo->CreateContextMenu());
    menuAction(menu.get(), "Undo")->trigger();
    QCOMPARE(memo->Text(), QByteArray("one two"));
    menu.reset(memo->CreateContextMenu());
    menuAction(menu.get(), "Redo")->trigger();
    QCOMPARE(memo->Text(), QByteArray("one twoone two"));
}

void TestMemo::followsEndOnlyWhenAtEnd()
{
    auto memo = shownMemo();
    QScrollBar *bar = memo->verticalScrollBar();
    // Hex text of 84 characters with no line break in it, as the packet's CR has become "0D". The
    // rows that fill the scroll bar therefore come from wrapping.
    const QByteArray echo = BytesToHex(packetOf({}));
    for (int i = 0; i < 200; ++i)
        memo->Append(echo);
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum()); // followed the text

    bar->setValue(bar->maximum() / 2);
    const int kept = bar->value();
    // Shows below that the later appends did add rows; without that, an unmoved scroll bar would
    // prove nothing.
    const int oldMax = bar->maximum();
    for (int i = 0; i < 50; ++i)
        memo->Append(echo);
    QVERIFY(bar->maximum() > oldMax);
    QCOMPARE(bar->value(), kept); // the user scrolled up: the view stays

    bar->setValue(bar->maximum());
    memo->Append(echo);
    QCOMPARE(bar->value(), bar->maximum());
}

void TestMemo::wrapsAtWidgetWidth()
{
    auto memo = shownMemo();
    const QByteArray hex = BytesToHex(allBytesFrom1());
    memo->SetText(hex);
    // A reference to the memo's live layout: after the resize further down it gives the new rows
    // without being fetched again.
    const MemoLayout &layout = memo->Editor().Layout();
    QVERIFY(layout.RowCount() > 10);
    QVERIFY(layout.Width() <= memo->viewport()->width());
    for (qint64 r = 0; r < layout.RowCount(); ++r) {
        // Rows end after a pair's space; the hanging space aside, each fits.
        QVERIFY(r + 1 == layout.RowCount() || hex[layout.RowNext(r) - 1] == ' ');
        // The position asked for is the left edge of the row's last byte, so the width of a
        // closing space is not counted.
        QVERIFY(layout.XOf(r, layout.RowNext(r) - 1) <= layout.Width());
    }
    const qint64 wide = layout.RowCount();
    // The window's memo wraps at its width before the window is first shown.
    QVERIFY(!m_form->isVisible());
    m_form->Memo1->SetText(hex);
    // The same row count also ties the two memos together: it holds as long as shownMemo has the
    // width and font of the window's memo.
    QCOMPARE(m_form->Memo1->Editor().Layout().RowCount(), wide);
    memo->resize(150, 409);
    QVERIFY(layout.RowCount() > wide);
    // Wrapping is a matter of layout and puts no breaks into the text.
    QCOMPARE(memo->Text(), hex);
}

void TestMemo::controlBytesAreVisible_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The cast keeps 0x85 and 0xAD from turning negative where char is signed, which would name
    // their rows with a run of leading F digits.
    for (const char b : {'\x01', '\t', '\x1b', '\x7f', '\x85', '\xad'})
        QTest::addRow("0x%02X", uchar(b)) << QByteArray(1, b);
}

// A control byte draws a mark, unlike a line break.
void TestMemo::controlBytesAreVisible()
{
    QFETCH(QByteArray, bytes);
    auto memo = shownMemo();
    const auto pixels = [&](const QByteArray &text) {
        memo->SetText(text);
        return memo->viewport()->grab().toImage();
    };
    // A line break draws no mark, so this picture is the empty memo that the control byte's
    // picture must differ from.
    const QImage blank = pixels("\r\n");
    QVERIFY(pixels(bytes) != blank);
    // The memo still holds the control byte from the last picture. None of the bytes in the table,
    // 0x85 included, may start a new row.
    QCOMPARE(memo->Editor().Layout().RowCount(), 1);
}

QTEST_MAIN(TestMemo)
#include "tst_memo.moc"
