/*
 * Checks the memo's wrapping, caret and undo rules with no widget or font, using made-up glyph
 * widths so that expected rows can be worked out by hand. The layout tests pair a MemoBuffer with
 * a MemoLayout that reads it; once the rows exist, a change to the buffer must be followed by
 * Update or Relayout before they are read. The editor tests use MemoEditor, which keeps text,
 * rows, caret, selection and undo history in step by itself. One test checks how user text becomes
 * bytes.
 */
#include "MemoBreaks.h"
#include "MemoEditor.h"
#include "MemoLayout.h"
#include "UserTextBytes.h"

#include <QRandomGenerator>
#include <QTest>

// Rows of the memo without a screen: every byte 10 px wide unless a case says
// otherwise, so a width of 50 holds five bytes.
namespace {

using Rows = QList<QByteArray>;

// Cuts the bytes at the layout's own limits, from RowStart up to but not including RowNext. Break
// bytes and hanging spaces stay in their row, so "ab\r\ncd" gives "ab\r\n" and "cd". Empty text
// still gives one empty row.
Rows rowsOf(const MemoLayout &layout, const QByteArray &bytes)
{
    Rows rows;
    for (qint64 r = 0; r < layout.RowCount(); ++r)
        rows << bytes.mid(layout.RowStart(r), layout.RowNext(r) - layout.RowStart(r));
    return rows;
}

// The start positions alone tell two layouts of the same text apart, without copying the rows at
// each of the many steps that compare them.
std::vector<qint64> startsOf(const MemoLayout &layout)
{
    std::vector<qint64> starts;
    for (qint64 r = 0; r < layout.RowCount(); ++r)
        starts.push_back(layout.RowStart(r));
    return starts;
}

} // namespace

// There are no members: each test builds its own buffer or editor, so the tests do not depend on
// their order.
class TestMemoLayout : public QObject {
    Q_OBJECT
private slots:
    void wraps_data();
    void wraps();
    void incrementalMatchesFullLayout_data();
    void incrementalMatchesFullLayout();
    void positionsInRow();
    void userText_data();
    void userText();
    void caretMoves();
    void editsAndUndo();
    void typingIsOneUndoStep();
    void appendKeepsCaretOutOfCrLf();
    void deletingAfterAHangingSpaceDropsItsRow();
    void undoAndRedoKeepTheCaretOutOfCrLf();
};

void TestMemoLayout::wraps_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<Rows>("rows");

    QTest::newRow("empty") << QByteArray() << 50.0 << Rows{""};
    QTest::newRow("fits") << QByteArray("abcde") << 50.0 << Rows{"abcde"};
    // "cde" would end at 60 px, beyond 50, so the whole word moves to the next row.
    QTest::newRow("at word boundary") << QByteArray("ab cde") << 50.0 << Rows{"ab ", "cde"};
    // "ab cd" fills the 50 px exactly, and the space after it may stand outside the width.
    QTest::newRow("space at the edge hangs") << QByteArray("ab cd ef") << 50.0 << Rows{"ab cd ", "ef"};
    // Seven bytes would fit in 70 px, but the seventh is the first digit of "0A", so the row ends
    // at the space before it and the pair stays whole.
    QTest::newRow("hex echo") << QByteArray("55 0D 0A 41 ") << 70.0 << Rows{"55 0D ", "0A 41 "};
    // With no space to wrap at, the word is cut wherever the row is full.
    QTest::newRow("long word anywhere") << QByteArray("abcdefghijkl") << 50.0
                                        << Rows{"abcde", "fghij", "kl"};
    QTest::newRow("space hangs") << QByteArray("abcde fg") << 50.0 << Rows{"abcde ", "fg"};
    // One space may hang; the next one starts the new row.
    QTest::newRow("second space wraps") << QByteArray("abcde  fg") << 50.0 << Rows{"abcde ", " fg"};
    QTest::newRow("CR LF") << QByteArray("ab\r\ncd") << 50.0 << Rows{"ab\r\n", "cd"};
    QTest::newRow("lone CR") << QByteArray("ab\rcd") << 50.0 << Rows{"ab\r", "cd"};
    QTest::newRow("lone LF") << QByteArray("ab\ncd") << 50.0 << Rows{"ab\n", "cd"};
    // CR LF is one break only in that order. The CR here ends a row of its own.
    QTest::newRow("LF CR is two") << QByteArray("a\n\rb") << 50.0 << Rows{"a\n", "\r", "b"};
    // A break at the end of the text opens an empty row, where the caret can stand.
    QTest::newRow("final break") << QByteArray("ab\r\n") << 50.0 << Rows{"ab\r\n", ""};
    QTest::newRow("final CR") << QByteArray("ab\r") << 50.0 << Rows{"ab\r", ""};
    // Break bytes take no width, so they stay with the full row and no empty row comes between.
    QTest::newRow("break after full row") << QByteArray("abcde\r\nf") << 50.0 << Rows{"abcde\r\n", "f"};
    QTest::newRow("control bytes are glyphs") << QByteArray("\x01\x02\x03\t\x7f\x80") << 50.0
                                              << Rows{"\x01\x02\x03\t\x7f", "\x80"};
    // A row takes at least one byte even if the glyph is too wide, otherwise the layout could not
    // move forward.
    QTest::newRow("narrower than a glyph") << QByteArray("abc") << 5.0 << Rows{"a", "b", "c"};
}

void TestMemoLayout::wraps()
{
    QFETCH(QByteArray, text);
    QFETCH(qreal, width);
    QFETCH(Rows, rows);
    // Declared before the layout, which reads the rows' bytes from it, so that it is destroyed
    // after the layout.
    MemoBuffer buffer;
    buffer.Assign(text);
    MemoLayout layout(buffer);
    layout.SetAdvances(MemoAdvances::Uniform(10));
    layout.SetWidth(width);
    QCOMPARE(rowsOf(layout, text), rows);
}

void TestMemoLayout::incrementalMatchesFullLayout_data()
{
    QTest::addColumn<QByteArray>("alphabet");
    QTest::addColumn<int>("seed");
    // Repeated characters weight the random choice: three of these eight are spaces, and in the
    // next alphabet four of seven are CR or LF, so pairs are often joined and split.
    QTest::newRow("words") << QByteArray("ab  cd e") << 1;
    QTest::newRow("breaks") << QByteArray("a \r\n\r\nb") << 2;
    QTest::newRow("no spaces") << QByteArray("abcdefg") << 3;
    QTest::newRow("hex") << QByteArray("0123456789ABCDEF ") << 4;
}

// Any sequence of appends and edits leaves the rows a full layout would give.
void TestMemoLayout::incrementalMatchesFullLayout()
{
    QFETCH(QByteArray, alphabet);
    QFETCH(int, seed);
    // The fixed seed repeats the same edits on each run, so a step named in a failure can be
    // reached again.
    QRandomGenerator rng(seed);
    QByteArray bytes; // what the buffer must hold
    MemoBuffer buffer;
    MemoLayout layout(buffer);
    // Unequal widths make the number of bytes in a row depend on the text. In 40 px three "a" take
    // 36, while five "b" take 35.
    MemoAdvances advances = MemoAdvances::Uniform(7);
    advances.Set(' ', 3);
    advances.Set('a', 12);
    layout.SetAdvances(advances);
    layout.SetWidth(40);
    // The yardstick: this buffer is given the whole text at each step and laid out from the start.
    MemoBuffer reference;
    MemoLayout full(reference);
    full.SetAdvances(advances);
    full.SetWidth(40);

    const auto randomText = [&](int max) {
        QByteArray t;
        // bounded() leaves out its upper limit, so the + 1 lets the length reach max; zero is
        // possible too.
        for (int i = rng.bounded(max + 1); i > 0; --i)
            t += alphabet[rng.bounded(int(alphabet.size()))];
        return t;
    };
    for (int step = 0; step < 3000; ++step) {
        // About one step in three appends up to 20 bytes. The others replace up to 6 bytes at a
        // random place with up to 4.
        const bool append = rng.bounded(3) == 0;
        const qint64 pos = append ? bytes.size() : rng.bounded(int(bytes.size()) + 1);
        // No more can be removed than follows pos: with 10 bytes and pos 8, the count is 0, 1 or
        // 2.
        const qint64 removed = append ? 0 : rng.bounded(int(std::min<qint64>(bytes.size() - pos, 6)) + 1);
        const QByteArray inserted = randomText(append ? 20 : 4);
        bytes.replace(pos, removed, inserted);
        // The buffer changes first, because Update is told only the place and the two lengths and
        // the new bytes have to be read from the buffer.
        buffer.Replace(pos, removed, inserted);
        layout.Update(pos, removed, inserted.size());
        if (bytes.size() > 400) { // cut the tail off, through the same update
            // Past 400 bytes the text is cut back to 200, which keeps the full layouts short and
            // also tests a large removal: 410 bytes lose 210.
            const qint64 cut = bytes.size() - 200;
            bytes.chop(cut);
            buffer.Replace(200, cut, {});
            layout.Update(200, cut, 0);
        }
        // Compared before the rows, so that a difference found below belongs to the layout and not
        // to the text.
        QCOMPARE(buffer.ToByteArray(), bytes);
        reference.Assign(bytes);
        full.Relayout();
        // Tested by hand instead of with QCOMPARE so that the message can name the edit. The text
        // it prints is the one after the edit.
        if (startsOf(layout) != startsOf(full))
            QFAIL(qPrintable(QStringLiteral("step %1: %2 replaced %3 at %4 in \"%5\"")
                                 .arg(step).arg(QString::fromLatin1(inserted)).arg(removed).arg(pos)
                                 .arg(QString::fromLatin1(bytes))));
    }
}

void TestMemoLayout::positionsInRow()
{
    MemoBuffer text;
    text.Assign("ab cd\r\nxyz");
    MemoLayout layout(text);
    layout.SetAdvances(MemoAdvances::Uniform(10));
    layout.SetWidth(30); // rows "ab ", "cd\r\n", "xyz"
    QCOMPARE(layout.RowCount(), 3);
    // Position 3 is both the end of row 0 and the start of row 1, and it counts as the latter.
    QCOMPARE(layout.RowOf(3), 1);
    QCOMPARE(layout.RowTextEnd(1), 5);
    QVERIFY(layout.RowEndsInBreak(1));
    QCOMPARE(layout.XOf(1, 4), 10.0);
    QCOMPARE(layout.XOf(1, 7), 20.0); // past the break: the row's text end
    // Row 1 starts at byte 3 and "d" covers 10 to 20 px. The nearer edge wins: 14 gives the
    // position before "d", 16 the one after it.
    QCOMPARE(layout.PositionAt(1, 14), 4);
    QCOMPARE(layout.PositionAt(1, 16), 5);
    QCOMPARE(layout.PositionAt(1, 500), 5);  // before the break
    QCOMPARE(layout.PositionAt(0, 500), 2);  // a wrapped row: before its hanging space
    QCOMPARE(layout.PositionAt(2, 500), 10); // the last row: the end
    QCOMPARE(layout.PositionAt(0, -5), 0);
}

void TestMemoLayout::userText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QStringLiteral("Ab 1") << QByteArray("Ab 1");
    QTest::newRow("latin-1") << QStringLiteral("\u00e9\u00ff") << QByteArray("\xe9\xff");
    QTest::newRow("outside latin-1") << QStringLiteral("a\u4e2db") << QByteArray("a?b");
    // The character takes two UTF-16 units in the QString but must give a single "?".
    QTest::newRow("surrogate pair is one character") << QStringLiteral("a\U0001F600b") << QByteArray("a?b");
    QTest::newRow("breaks become CR LF") << QStringLiteral("a\nb\r\nc\rd\u2029e")
                                         << QByteArray("a\r\nb\r\nc\r\nd\r\ne");
    QTest::newRow("LF CR is two breaks") << QStringLiteral("a\n\rb") << QByteArray("a\r\n\r\nb");
    // The explicit length keeps the zero and the "cd" in the QString; without it the text would
    // end before reaching the conversion.
    QTest::newRow("ends at zero") << QString::fromLatin1("ab\0cd", 5) << QByteArray("ab");
    QTest::newRow("tab stays") << QStringLiteral("a\tb") << QByteArray("a\tb");
}

void TestMemoLayout::userText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(UserTextToBytes(text), bytes);
}

void TestMemoLayout::caretMoves()
{
    MemoEditor memo;
    memo.SetAdvances(MemoAdvances::Uniform(10));
    memo.SetWidth(30);
    memo.SetText("ab\r\ncdefgh\rx"); // rows "ab\r\n", "cde", "fgh\r", "x"
    using M = MemoEditor::Move;
    // Byte 2 is the CR and byte 4 the "c" of the next row.
    memo.SetCaret(2);
    memo.MoveCaret(M::Right, false);
    QCOMPARE(memo.Caret(), 4); // CR LF is one step
    memo.MoveCaret(M::Left, false);
    QCOMPARE(memo.Caret(), 2);
    memo.SetCaret(3);          // inside CR LF
    QCOMPARE(memo.Caret(), 4); // is never a caret position
    memo.SetCaret(5);          // "c|de"
    memo.MoveCaret(M::Down, false);
    QCOMPARE(memo.Caret(), 8); // "f|gh"
    memo.MoveCaret(M::Down, false);
    QCOMPARE(memo.Caret(), 12); // "x|", the column is kept beyond the row's end
    memo.MoveCaret(M::Up, false);
    QCOMPARE(memo.Caret(), 8);
    memo.MoveCaret(M::RowEnd, true);
    QCOMPARE(memo.Caret(), 10);
    QCOMPARE(memo.SelectedBytes(), QByteArray("gh"));
    memo.MoveCaret(M::RowStart, false);
    QCOMPARE(memo.Caret(), 7);
    QVERIFY(!memo.HasSelection());
    // Ten rows up from the third row stops in the first one, at the same column.
    memo.MoveCaret(M::Up, false, 10);
    QCOMPARE(memo.Caret(), 0);
    memo.MoveCaret(M::TextEnd, true);
    QCOMPARE(memo.SelectedBytes(), memo.Bytes());
    memo.MoveCaret(M::Left, false); // collapses to the selection's start
    QCOMPARE(memo.Caret(), 0);
    memo.SetText("ab  cd\r\nef");
    // From 0 the caret passes "ab" and both spaces to the "c" at 4. The next stops are 6, before
    // the CR LF, and 8, after it.
    memo.MoveCaret(M::WordRight, false);
    QCOMPARE(memo.Caret(), 4);
    memo.MoveCaret(M::WordRight, false);
    QCOMPARE(memo.Caret(), 6);
    memo.MoveCaret(M::WordRight, false);
    QCOMPARE(memo.Caret(), 8);
    memo.MoveCaret(M::WordLeft, false);
    QCOMPARE(memo.Caret(), 6);
    memo.SelectWordAt(5);
    QCOMPARE(memo.SelectedBytes(), QByteArray("cd"));
}

void TestMemoLayout::editsAndUndo()
{
    MemoEditor memo;
    memo.SetAdvances(MemoAdvances::Uniform(10));
    memo.SetWidth(30);
    memo.SetText("ab\r\ncd");
    memo.SetCaret(4);
    memo.Backspace(); // the whole CR LF
    QCOMPARE(memo.Bytes(), QByteArray("abcd"));
    memo.Insert("\r\n");
    QCOMPARE(memo.Bytes(), QByteArray("ab\r\ncd"));
    memo.SetCaret(2);
    memo.Delete();
    QCOMPARE(memo.Bytes(), QByteArray("abcd"));
    memo.SetCaret(1);
    memo.SetCaret(3, true);
    memo.Type("XYZ"); // replaces the selection
    QCOMPARE(memo.Bytes(), QByteArray("aXYZd"));
    QCOMPARE(memo.Caret(), 4);
    memo.Undo();
    QCOMPARE(memo.Bytes(), QByteArray("abcd"));
    QCOMPARE(memo.SelectedBytes(), QByteArray("bc"));
    // The three steps left are the Delete, the Insert and the Backspace. The SetText before them
    // is not a step, so CanUndo is false afterwards.
    for (int i = 0; i < 3; ++i)
        memo.Undo();
    QCOMPARE(memo.Bytes(), QByteArray("ab\r\ncd"));
    QVERIFY(!memo.CanUndo());
    for (int i = 0; i < 4; ++i)
        memo.Redo();
    QCOMPARE(memo.Bytes(), QByteArray("aXYZd"));
    QVERIFY(!memo.CanRedo());
    // "aXYZd" needs 50 px in a width of 30, so it has the rows "aXY" and "Zd".
    QCOMPARE(memo.Layout().RowCount(), 2); // the rows follow undo and redo
    memo.Undo();
    memo.Type("!"); // a new edit drops the redo
    QVERIFY(!memo.CanRedo());

    // Removing what stood between a CR and an LF makes one CR LF; the caret
    // goes after it, not into it.
    memo.SetText("a\rx\nb");
    // The caret stands behind the "x". Removing it would leave the caret at 2, between CR and LF,
    // so it moves on to 3.
    memo.SetCaret(3);
    memo.Backspace();
    QCOMPARE(memo.Bytes(), QByteArray("a\r\nb"));
    QCOMPARE(memo.Caret(), 3);
    QCOMPARE(memo.Layout().RowCount(), 2);

    memo.Append("more");
    QVERIFY(memo.CanUndo()); // appending keeps the history
    // The appended bytes lie behind the recorded edit, so its position still holds: the "x"
    // returns at 2 and "more" stays.
    memo.Undo();
    QCOMPARE(memo.Bytes(), QByteArray("a\rx\nbmore"));
    memo.SetText("new");
    QVERIFY(!memo.CanUndo());
    memo.SetText(QByteArray("a\0b", 3));
    QCOMPARE(memo.Bytes(), QByteArray("a"));
}

void TestMemoLayout::typingIsOneUndoStep()
{
    MemoEditor memo;
    memo.SetText("x");
    memo.SetCaret(1);
    // Five separate calls, with no caret move between them, join into one step.
    for (const char *t : {"h", "e", "l", "l", "o"})
        memo.Type(t);
    memo.SetCaret(0); // moving the caret ends the step
    memo.Type("<");
    QCOMPARE(memo.Bytes(), QByteArray("<xhello"));
    memo.Undo();
    QCOMPARE(memo.Bytes(), QByteArray("xhello"));
    memo.Undo();
    QCOMPARE(memo.Bytes(), QByteArray("x"));
    QCOMPARE(memo.Caret(), 1);
}

void TestMemoLayout::appendKeepsCaretOutOfCrLf()
{
    MemoEditor memo;
    memo.SetAdvances(MemoAdvances::Uniform(10));
    memo.SetWidth(100);
    memo.SetText("ab\r");
    memo.SetCaret(3);
    // The caret was at the end, 3. The LF joins the CR before it, so 3 is now inside a pair and
    // the caret goes to 4.
    memo.Append("\nc");
    QCOMPARE(memo.Caret(), 4);
    QCOMPARE(memo.Layout().RowCount(), 2);
    memo.Append(QByteArray("d\0e", 3)); // ends at the zero
    QCOMPARE(memo.Bytes(), QByteArray("ab\r\ncd"));
}

// "abc " fits one row with the space hanging; with "d" after it a second row
// starts there, and removing the "d" must remove that row again.
void TestMemoLayout::deletingAfterAHangingSpaceDropsItsRow()
{
    MemoEditor memo;
    memo.SetAdvances(MemoAdvances::Uniform(7));
    // Three bytes of 7 px fill the 21 exactly, which leaves the space nowhere to go but outside.
    memo.SetWidth(21);
    memo.Type("abc d");
    QCOMPARE(memo.Layout().RowCount(), 2);
    memo.Backspace();
    QCOMPARE(memo.Bytes(), QByteArray("abc "));
    QCOMPARE(memo.Layout().RowCount(), 1);
}

// The echo may add an LF behind a CR the user inserted; the caret kept for
// redo then points between the two.
void TestMemoLayout::undoAndRedoKeepTheCaretOutOfCrLf()
{
    MemoEditor memo;
    memo.Insert("\r");
    memo.Append("\n");
    // Takes away only the CR. The echoed LF is no undo step and stays.
    memo.Undo();
    QCOMPARE(memo.Bytes(), QByteArray("\n"));
    memo.Redo();
    QCOMPARE(memo.Bytes(), QByteArray("\r\n"));
    // The caret recorded after the CR was 1, now inside the pair, so redo has to set it to 2.
    QCOMPARE(memo.Caret(), 2);
    memo.Type("x");
    QCOMPARE(memo.Bytes(), QByteArray("\r\nx"));

    memo.SetText("a");
    memo.SetCaret(1);
    memo.Insert("\r");
    memo.Append("\n");
    // Moves the caret away, so that the positions checked below must come from the history and not
    // from where it last stood.
    memo.SetCaret(0);
    memo.Type("y");
    memo.Undo(); // back to the caret before "y": 0
    memo.Undo(); // back to before the CR: 1
    QCOMPARE(memo.Caret(), 1);
    memo.Redo();
    QCOMPARE(memo.Caret(), 3);
}

// No QApplication is needed, since the glyph widths are given as numbers and no font is measured.
QTEST_GUILESS_MAIN(TestMemoLayout)
#include "tst_memo_layout.moc"
