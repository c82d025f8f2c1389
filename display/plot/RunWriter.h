#pragma once

#include "TraceRuns.h"

#include <QPoint>
#include <QRect>
#include <cstdint>
#include <QRgb>
#include <utility>
#include <vector>

class QImage;
class QPainter;

// Writes the runs of TraceRuns into a 32-bit image so that the trace drawn
// last is on top. Each pixel is written once: a column's runs are taken newest
// first, and only the rows no newer run covers are written, so traces stacked
// over each other cost the pixels they cover, not one write per trace; short
// runs are simply written oldest first.
// Rows that a group of neighbouring columns share in one colour are written
// along the rows.
class RunWriter {
public:
    // origin: the image pixel of column 0, row 0; palette: the colour of
    // each run's index.
    void Write(QImage &image, QPoint origin, const TraceRuns &runs, const std::vector<QRgb> &palette);
    // The same pixels as rectangles filled through painter, whose transform
    // must put device pixels on its coordinates. Traces that overlap must
    // have palette indexes in the order they are drawn (the palette may then
    // hold a colour more than once).
    void Paint(QPainter &painter, QPoint origin, const TraceRuns &runs, const std::vector<QRgb> &palette);

private:
    struct Piece {
        int top, bottom; // rows, both included
        std::uint8_t colour;
    };
    // Cuts the runs into m_pieces, then hands them to fill (one column's
    // rows) and fillRows (rows shared by neighbouring columns).
    void cut(const TraceRuns &runs);
    template <typename Fill, typename FillRows>
    void deliver(int columns, Fill fill, FillRows fillRows);
    std::vector<std::vector<QRect>> m_rects; // per palette index, for Paint
    std::vector<std::pair<int, int>> m_covered; // a column's rows taken so far, sorted, disjoint
    std::vector<Piece> m_pieces;                // what each column gets, column by column
    std::vector<qsizetype> m_start;             // per column: its first piece
    std::vector<std::uint8_t> m_disjoint;       // per column: its pieces do not overlap
};
