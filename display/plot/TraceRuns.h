#pragma once

#include "TraceLines.h"

#include <cstdint>
#include <vector>

// The pixels of traces stroked with a square pen, as vertical runs per
// column: what a bitmap gets for the polylines of TraceReducer. Columns and
// rows count from the data area's top-left pixel; nothing outside it is kept.
// A pixel belongs to a line when its centre lies within half the pen's width
// of the line, horizontally and vertically (a square pen), which for a pen of
// two pixels gives the pixels a two-pixel QPainter pen gives. Runs of one column are kept
// in the order drawn; the storage stays from frame to frame.
class TraceRuns {
public:
    struct Run {
        int top, bottom;     // rows, both included
        std::uint8_t colour; // index into the caller's palette
    };

    void Reset(int columns, int rows);
    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    void Add(const TraceLines &lines, double penWidth, std::uint8_t colour);
    const std::vector<Run> &Column(int c) const { return m_runs[std::size_t(c)]; }

private:
    void put(qint64 column, double lo, double hi, double half, std::uint8_t colour);

    int m_columns = 0;
    int m_rows = 0;
    std::vector<std::vector<Run>> m_runs;
    std::vector<double> m_lo, m_hi; // the line being added: its heights per strip of x so far
};
