#pragma once

#include <QPointF>
#include <QtGlobal>
#include <vector>

// The polylines a trace is drawn as, one after the other in one array: line
// i runs from Start(i) up to Start(i + 1). Kept from frame to frame, so a
// frame reuses the storage of the last.
struct TraceLines {
    std::vector<QPointF> points;
    std::vector<qsizetype> starts; // where each line begins in points

    void Clear()
    {
        points.clear();
        starts.clear();
    }
    void Begin() { starts.push_back(qsizetype(points.size())); }
    // Drops the line begun last if it has fewer than two points.
    void End()
    {
        if (!starts.empty() && qsizetype(points.size()) - starts.back() < 2) {
            points.resize(std::size_t(starts.back()));
            starts.pop_back();
        }
    }
    qsizetype Count() const { return qsizetype(starts.size()); }
    qsizetype Start(qsizetype i) const { return i < Count() ? starts[std::size_t(i)] : qsizetype(points.size()); }
};
