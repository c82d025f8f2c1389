/*
 * Sizes the running mean's window, at least one slot so the division holds, and primes it.
 */
#include "MovingAverage.h"

#include <algorithm>

MovingAverage::MovingAverage(int length) : m_window(std::size_t(std::max(1, length)), 0.0) {}

void MovingAverage::Prime(double x)
{
    std::fill(m_window.begin(), m_window.end(), x);
    m_at = 0;
    m_sum = x * double(m_window.size());
}
