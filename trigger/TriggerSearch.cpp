#include "TriggerSearch.h"

#include "PointStore.h"

#include <algorithm>
#include <cmath>

void TriggerSearch::Restart(qsizetype from)
{
    m_next = std::max<qsizetype>(0, from);
    disarm();
    m_lastFire = -std::numeric_limits<double>::infinity();
}

void TriggerSearch::step(double x, double y, qsizetype i, double px, double py, std::vector<TriggerHit> &found)
{
    const double level = m_c.level;
    bool crossed = false, rising = false;
    if (m_c.slope != TriggerSlope::Falling) {
        if (y < level - m_c.hysteresis) {
            m_armedLow = true;
        } else if (m_armedLow && y >= level) {
            m_armedLow = false;
            crossed = rising = true;
        }
    }
    if (m_c.slope != TriggerSlope::Rising) {
        if (y > level + m_c.hysteresis) {
            m_armedHigh = true;
        } else if (m_armedHigh && y <= level) {
            m_armedHigh = false;
            crossed = true;
        }
    }
    if (!crossed)
        return;
    // The point before lies on the other side of the level (an armed edge
    // would have fired at it otherwise), so the crossing lies in (px, x].
    const double at = y == py ? x : px + (level - py) / (y - py) * (x - px);
    const double cx = std::clamp(at, px, x);
    if (cx < m_lastFire + m_c.holdoff)
        return;
    m_lastFire = cx;
    found.push_back(TriggerHit{cx, i, rising});
}

bool TriggerSearch::mayChange(double lo, double hi) const
{
    if (lo > hi)
        return false; // nothing drawn in the block
    const double level = m_c.level;
    bool may = false;
    if (m_c.slope != TriggerSlope::Falling)
        may = may || (m_armedLow ? hi >= level : lo <= level - m_c.hysteresis);
    if (m_c.slope != TriggerSlope::Rising)
        may = may || (m_armedHigh ? lo <= level : hi >= level + m_c.hysteresis);
    return may;
}

template <typename PieceScan>
void TriggerSearch::eachPiece(const PointStore &points, qsizetype end, PieceScan scan)
{
    end = std::min(end, points.Count());
    if (m_next >= end)
        return;
    // Points outside every piece are gaps (or lone points between gaps):
    // they arm nothing and disarm what was armed.
    const std::vector<PointPiece> &pieces = points.Pieces();
    auto it = std::upper_bound(pieces.begin(), pieces.end(), m_next,
                               [](qsizetype i, const PointPiece &p) { return i < p.first; });
    if (it != pieces.begin() && std::prev(it)->last >= m_next)
        --it;
    for (; it != pieces.end() && it->first < end; ++it) {
        if (it->first >= m_next)
            disarm(); // a piece starts: nothing before it counts
        const qsizetype a = std::max(m_next, it->first);
        const qsizetype b = std::min(end, it->last + 1);
        scan(a, b, it->first);
        m_next = b;
    }
    if (m_next < end) {
        disarm();
        m_next = end;
    }
}

void TriggerSearch::stepPoints(const PointStore &points, qsizetype a, qsizetype b, qsizetype pieceFirst,
                               std::vector<TriggerHit> &found)
{
    double px = 0, py = 0;
    if (a > pieceFirst) {
        const PlotPoint p = points.Point(a - 1);
        px = p.x;
        py = p.y;
    }
    PointStore::Walker w;
    w.Seek(points, a);
    for (qsizetype i = a; i < b; ++i) {
        double x, y;
        w.Next(x, y);
        step(x, y, i, px, py, found);
        px = x;
        py = y;
    }
}

void TriggerSearch::ScanEvery(const PointStore &points, qsizetype end, std::vector<TriggerHit> &found)
{
    eachPiece(points, end, [&](qsizetype a, qsizetype b, qsizetype first) { stepPoints(points, a, b, first, found); });
}

void TriggerSearch::Scan(const PointStore &points, qsizetype end, std::vector<TriggerHit> &found)
{
    // Blocks of the store's index, largest first; a block that may change the
    // state is looked into block by block of the next size, down to points.
    static constexpr qsizetype Sizes[] = {PointStore::LivePageSize, PointStore::Block2, PointStore::Block1};
    eachPiece(points, end, [&](qsizetype a, qsizetype b, qsizetype first) {
        // Looking into: below the block of Sizes[depth - 1] that ends at until[depth].
        qsizetype until[4] = {b, b, b, b};
        int depth = 0;
        qsizetype i = a;
        while (i < b) {
            while (depth > 0 && i >= until[depth])
                --depth;
            // The largest block at i that fits below what is looked into;
            // else up to the next boundary of the smallest.
            qsizetype e = 0;
            int level = depth;
            for (; level < 3; ++level) {
                const qsizetype n = Sizes[level];
                if (i % n == 0 && i + n <= until[depth]) {
                    e = i + n;
                    break;
                }
            }
            if (e == 0) {
                level = 2;
                e = std::min(until[depth], (i / PointStore::Block1 + 1) * PointStore::Block1);
            }
            const YRange r = points.Range(i, e);
            if (!mayChange(r.lo, r.hi)) {
                i = e;
            } else if (level < 2 && e - i == Sizes[level]) {
                depth = level + 1;
                until[depth] = e;
            } else {
                stepPoints(points, i, e, first, found);
                i = e;
            }
        }
    });
}
