#pragma once

// Drives the memo model with a stream of edits decoded from arbitrary bytes
// and checks after each one what must always hold:
// - the rows equal a fresh layout of the same bytes,
// - caret and anchor lie in the text and never between a CR and its LF,
// - no zero byte is held,
// - undo then redo gives back the same bytes.
// Shared by the fuzz target and the test that replays its seed corpus.
#include "MemoBreaks.h"
#include "MemoEditor.h"

#include <QByteArray>
#include <cstdint>
#include <string>

namespace memocheck {

class Input {
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool AtEnd() const { return m_pos >= m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // Up to `max` bytes of text, drawn from a small alphabet most of the time
    // so that spaces and line breaks meet often.
    QByteArray Text(int max)
    {
        static const char alphabet[] = "ab \r\n\r\n  x";
        QByteArray text;
        for (int n = Byte() % (max + 1); n > 0 && !AtEnd(); --n) {
            const uint8_t b = Byte();
            text += b < 200 ? alphabet[b % (sizeof alphabet - 1)] : char(b);
        }
        return text;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

inline MemoAdvances advances()
{
    MemoAdvances a = MemoAdvances::Uniform(7);
    a.Set(' ', 3);
    a.Set('a', 12);
    a.Set('x', 21);
    return a;
}

inline std::string describe(const char *what, int step, const MemoEditor &memo)
{
    return std::string(what) + " after step " + std::to_string(step) + " in \""
        + memo.Bytes().toStdString() + "\"";
}

inline std::string checkState(const MemoEditor &memo, int step)
{
    const MemoBuffer &bytes = memo.Buffer();
    if (QByteArrayView(bytes.Data(), bytes.Size()).contains('\0'))
        return describe("a zero byte", step, memo);
    for (const qint64 pos : {memo.Caret(), memo.Anchor()}) {
        if (pos < 0 || pos > bytes.Size())
            return describe("a position outside the text", step, memo);
        if (InsideCrLf(bytes.Data(), bytes.Size(), pos))
            return describe("a position inside a CR LF", step, memo);
    }
    MemoBuffer copy;
    copy.Assign(QByteArrayView(bytes.Data(), bytes.Size()));
    MemoLayout fresh(copy);
    fresh.SetAdvances(memo.Layout().Advances());
    fresh.SetWidth(memo.Layout().Width());
    const MemoLayout &layout = memo.Layout();
    if (fresh.RowCount() != layout.RowCount())
        return describe("a row count unlike a fresh layout's", step, memo);
    for (qint64 r = 0; r < fresh.RowCount(); ++r)
        if (fresh.RowStart(r) != layout.RowStart(r))
            return describe("a row start unlike a fresh layout's", step, memo);
    return {};
}

inline std::string checkFuzzInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    MemoEditor memo;
    memo.SetAdvances(advances());
    memo.SetWidth(1 + in.Byte() % 64);
    for (int step = 0; !in.AtEnd(); ++step) {
        const uint8_t op = in.Byte();
        const bool extend = op & 0x80;
        switch (op % 16) {
        case 0: memo.Type(in.Text(4)); break;
        case 1: memo.Insert(in.Text(6)); break;
        case 2: memo.Append(in.Text(24)); break;
        case 3: memo.Backspace(); break;
        case 4: memo.Delete(); break;
        case 5: memo.Undo(); break;
        case 6: memo.Redo(); break;
        case 7: {
            if (!memo.CanUndo())
                break;
            const QByteArray before = memo.Bytes();
            memo.Undo();
            memo.Redo();
            if (memo.Bytes() != before)
                return describe("undo then redo changed the bytes", step, memo);
            break;
        }
        case 8: memo.MoveCaret(MemoEditor::Move(in.Byte() % 10), extend, 1 + in.Byte() % 3); break;
        case 9: memo.SetCaret(in.Byte() % (memo.Size() + 2), extend); break;
        case 10: memo.SetCaretAt(in.Byte() % 8, in.Byte() % 64, extend); break;
        case 11: memo.SelectWordAt(in.Byte() % (memo.Size() + 1)); break;
        case 12: memo.SelectAll(); break;
        case 13: memo.DeleteSelection(); break;
        case 14: memo.SetWidth(1 + in.Byte() % 64); break;
        case 15: {
            QByteArray text = in.Text(16);
            if (op & 0x40)
                text.insert(text.size() / 2, '\0'); // text put in ends at a zero
            if (op & 0x20)
                memo.SetText(text);
            else
                memo.Append(text);
            break;
        }
        }
        const std::string error = checkState(memo, step);
        if (!error.empty())
            return error;
    }
    return {};
}

} // namespace memocheck
