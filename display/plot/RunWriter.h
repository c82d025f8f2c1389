#pragma once

#include "TraceRuns.h"

#include <QPoint>
#include <QRgb>
#include <vector>

class QImage;

// Writes the runs of TraceRuns into a 32-bit image, the runs of a column in
// the order drawn, so the trace drawn last is on top. Columns are done in
// groups: where a group's runs cover much of its height the group is copied
// into a small buffer, the runs filled in there, and the group copied back
// row by row, so that traces stacked over each other cost one write per
// pixel of the data area rather than one per trace.
class RunWriter {
public:
    // origin: the image pixel of column 0, row 0; palette: the colour of
    // each run's index.
    void Write(QImage &image, QPoint origin, const TraceRuns &runs, const std::vector<QRgb> &palette);

private:
    std::vector<QRgb> m_group; // Group columns of the data area's height, column by column
};
