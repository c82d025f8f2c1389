#pragma once

#include <QtGlobal>
#include <array>

// How far each byte's glyph moves the pen, in pixels. The layout sees the font
// only through this table, so it can be filled from real font metrics or, in
// tests, with made-up widths.
class MemoAdvances {
public:
    MemoAdvances() = default;

    static MemoAdvances Uniform(qreal advance)
    {
        MemoAdvances a;
        a.m_advance.fill(advance);
        return a;
    }

    void Set(uchar byte, qreal advance) { m_advance[byte] = advance; }
    qreal operator[](uchar byte) const { return m_advance[byte]; }

    friend bool operator==(const MemoAdvances &, const MemoAdvances &) = default;

private:
    std::array<qreal, 256> m_advance{};
};
