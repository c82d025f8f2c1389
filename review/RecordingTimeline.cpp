/*
 * Answers a packet number with its row's time, by exact match in rows sorted once at construction.
 */
#include "RecordingTimeline.h"

#include <algorithm>

RecordingTimeline::RecordingTimeline(std::vector<std::pair<double, double>> rows) : m_rows(std::move(rows))
{
    // A recording's packets rise already; a hand-edited file may not.
    const auto byPacket = [](const auto &a, const auto &b) { return a.first < b.first; };
    // Stable, so equal packets keep file order.
    if (!std::is_sorted(m_rows.begin(), m_rows.end(), byPacket))
        std::stable_sort(m_rows.begin(), m_rows.end(), byPacket);
}

std::optional<double> RecordingTimeline::SecondsAt(quint64 x) const
{
    const double v = double(x);
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), v,
                                     [](const std::pair<double, double> &r, double w) { return r.first < w; });
    // With packets 1 and 4, asking for 3 lands on 4, so the result is empty, not interpolated.
    if (at == m_rows.end() || at->first != v)
        return std::nullopt;
    return at->second;
}
