#pragma once

#include "TraceRuns.h"

#include <QPoint>
#include <cstdint>
#include <QRgb>
#include <utility>
#include <vector>

class QImage;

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

private:
    struct Piece {
        int top, bottom; // rows, both included
        QRgb colour;
    };
    std::vector<std::pair<int, int>> m_covered; // a column's rows taken so far, sorted, disjoint
    std::vector<Piece> m_pieces;                // what each column gets, column by column
    std::vector<qsizetype> m_start;             // per column: its first piece
    std::vector<std::uint8_t> m_disjoint;       // per column: its pieces do not overlap
};
