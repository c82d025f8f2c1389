#include "FrameBudget.h"

#include <algorithm>
#include <cmath>

void FrameBudget::Painted(qint64 nowNs, qint64 costNs)
{
    constexpr qint64 Second = 1'000'000'000;
    m_paints.push_back({nowNs, std::max<qint64>(0, costNs)});
    m_cost += m_paints.back().cost;
    while (!m_paints.empty() && m_paints.front().at <= nowNs - Second) {
        m_cost -= m_paints.front().cost;
        m_paints.pop_front();
    }
    // The rate at which frames of the last second's mean cost take the share.
    const double mean = double(m_cost) / double(m_paints.size());
    const double fits = mean > 0 ? Share * double(Second) / mean : double(MaxRate);
    m_rate = int(std::clamp(std::floor(fits), double(MinRate), double(MaxRate)));
}
