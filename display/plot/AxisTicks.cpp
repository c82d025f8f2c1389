#include "AxisTicks.h"

#include <cmath>

AxisTicks AxisTicks::For(double min, double span, int maxTicks, double origin)
{
    AxisTicks t;
    if (!(span > 0) || !std::isfinite(span) || !std::isfinite(min) || !std::isfinite(origin))
        return t;
    maxTicks = std::max(1, maxTicks);
    const double raw = span / maxTicks;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / mag;
    t.step = (norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 5 ? 5 : 10) * mag;
    t.decimals = std::max(0, int(-std::floor(std::log10(t.step) + 1e-9)));
    // Far out on the axis a step may be finer than the numbers there can
    // tell apart: then there are no ticks to draw.
    if (min + t.step == min || (min + span) - t.step == min + span)
        return t;
    // An origin off the step's digits gets up to two digits more in the labels.
    for (const int most = t.decimals + 2; origin != 0 && t.decimals < most; ++t.decimals) {
        const double scaled = origin * std::pow(10.0, t.decimals);
        if (std::abs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, std::abs(scaled)))
            break;
    }
    const double first = std::ceil((min - origin) / t.step - 1e-9);
    const double last = std::floor((min + span - origin) / t.step + 1e-9);
    for (double k = first; k <= last && t.majors.size() < 1000; ++k)
        t.majors.push_back(origin + k * t.step);
    return t;
}

QString AxisTicks::Label(double v) const
{
    if (std::abs(v) < step * 1e-6)
        v = 0;
    // Whole-number labels keep every digit while a double holds them exactly.
    if (decimals == 0 && std::abs(v) < 9007199254740992.0)
        return QString::number(v, 'f', 0);
    if (std::abs(v) >= 1e15 || (decimals > 9))
        return QString::number(v, 'g', 6);
    return QString::number(v, 'f', decimals);
}
