#pragma once

#include "XTimeline.h"

#include <utility>
#include <vector>

// A recording's time_s column as the timeline of its packet column: the
// time of each row at its packet number. Rows are kept sorted by packet, so
// a lookup is a binary search; a number that occurs twice keeps its first.
class RecordingTimeline : public XTimeline {
public:
    // (packet, time_s) of every row with both, in file order.
    explicit RecordingTimeline(std::vector<std::pair<double, double>> rows);

    std::optional<double> SecondsAt(quint64 x) const override;
    qsizetype Count() const { return qsizetype(m_rows.size()); }

private:
    std::vector<std::pair<double, double>> m_rows;
};
