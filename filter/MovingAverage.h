#pragma once

#include <vector>

// The mean of the last N values. The running sum is formed afresh from the
// window every N values, so rounding never piles up over a long run.
class MovingAverage {
public:
    explicit MovingAverage(int length = 1);

    // As if x had been the value forever.
    void Prime(double x);
    double Step(double x)
    {
        m_sum += x - m_window[m_at];
        m_window[m_at] = x;
        if (++m_at == m_window.size()) {
            m_at = 0;
            m_sum = 0;
            for (const double v : m_window)
                m_sum += v;
        }
        return m_sum / double(m_window.size());
    }

private:
    std::vector<double> m_window;
    std::size_t m_at = 0;
    double m_sum = 0;
};
