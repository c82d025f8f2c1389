/*
 * Turns a trace's points into the cursor's text. Text picks the reading by mode and formats it; a
 * reading that cannot be made shows as "---". PeakPeak joins the ranges of all pieces in view,
 * while Period measures a single piece, the newest with at least three points there, and Frequency
 * is its reciprocal. The readings are taken in volts, and Text alone converts them to the
 * channel's unit.
 */
#include "CursorReadout.h"

#include "NaturalSpline.h"
#include "PointStore.h"
#include "UnitFormat.h"

#include <algorithm>
#include <cmath>

namespace {

// Never scan more than this many points for one reading.
constexpr qsizetype ScanLimit = qsizetype(1) << 20;

QString number(double v) { return QString::number(v, 'g', 6); }

} // namespace

QString CursorReadout::XText(double x, double span)
{
    // Whole numbers (every live x) show every digit; others show as many
    // decimals as a thousandth of the view tells apart, whatever their size.
    if (!std::isfinite(x) || std::abs(x) >= 9007199254740992.0)
        return number(x);
    if (x == std::floor(x))
        return QString::number(x, 'f', 0);
    // A span of 20 gives a step of 0.02 and so 2 decimals; an unusable span counts as a step of 1,
    // which gives none.
    const double step = std::isfinite(span) && span > 0 ? span / 1000 : 1;
    const int decimals = std::clamp(int(std::ceil(-std::log10(step))), 0, 9);
    QString text = QString::number(x, 'f', decimals);
    // Without a point the zeros are part of the number: 119.7 at no decimals is "120" and must not
    // become "12".
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // A small negative x can round to zero: -0.001 at 2 decimals is "-0.00", trimmed to "-0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString CursorModeText(CursorMode mode)
{
    switch (mode) {
    case CursorMode::ValueXY: return QStringLiteral("Value X-Y");
    case CursorMode::ValueX: return QStringLiteral("Value X");
    case CursorMode::ValueY: return QStringLiteral("Value Y");
    case CursorMode::Period: return QStringLiteral("Period");
    case CursorMode::PeakPeak: return QStringLiteral("Peak-Peak");
    case CursorMode::Frequency: return QStringLiteral("Frequency");
    }
    return {};
}

std::optional<double> CursorReadout::ValueAt(const PointStore &s, double x)
{
    return SplineValueAt(s, x);
}

std::optional<double> CursorReadout::PeakPeak(const PointStore &s, double xMin, double xMax)
{
    YRange r;
    for (const PointPiece &p : s.Pieces()) {
        const qsizetype a = s.LowerBound(p.first, p.last, xMin);
        // Searching from the next double above xMax keeps a point exactly at xMax inside the
        // half-open range [a, b).
        const qsizetype b = std::min(p.last + 1, s.LowerBound(p.first, p.last, std::nextafter(xMax, INFINITY)));
        r.Add(s.Range(a, b));
    }
    if (r.Empty())
        return std::nullopt;
    return r.hi - r.lo;
}

std::optional<double> CursorReadout::Period(const PointStore &s, double xMin, double xMax)
{
    // The newest stretch in view: its rising crossings of the mid level, with
    // a dead band of a tenth of the swing so that noise does not count.
    const auto &pieces = s.Pieces();
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        const qsizetype a = s.LowerBound(it->first, it->last, xMin);
        // The loop below visits each point, so the range is also cut to ScanLimit points counted
        // from a.
        const qsizetype b = std::min({it->last + 1, s.LowerBound(it->first, it->last, std::nextafter(xMax, INFINITY)), a + ScanLimit});
        if (b - a < 3)
            continue;
        const YRange r = s.Range(a, b);
        const double mid = (r.lo + r.hi) / 2, band = (r.hi - r.lo) / 10;
        // A flat stretch has no swing to measure, and the negated test catches NaN too. The search
        // ends here without trying older pieces.
        if (!(band > 0))
            return std::nullopt;
        // A crossing counts only after a point below the band. With y from 0 to 10, mid is 5 and
        // band 1, so y must fall below 4 and then exceed 6.
        bool low = false;
        int crossings = 0;
        double firstX = 0, lastX = 0;
        for (qsizetype i = a; i < b; ++i) {
            const PlotPoint p = s.Point(i);
            if (p.y < mid - band) {
                low = true;
            } else if (low && p.y > mid + band) {
                low = false;
                if (crossings++ == 0)
                    firstX = p.x;
                lastX = p.x;
            }
        }
        if (crossings < 2)
            return std::nullopt;
        // Crossings enclose one period fewer than their number: at x = 10, 30 and 50 the result is
        // 40 / 2 = 20.
        return (lastX - firstX) / (crossings - 1);
    }
    return std::nullopt;
}

QString CursorReadout::Text(CursorMode mode, const QString &title, const PointStore &s, double x,
                            double xMin, double xMax, const ChannelUnit &unit)
{
    const QString none = QStringLiteral("---");
    auto opt = [&](std::optional<double> v) { return v ? number(*v) : none; };
    // Six digits, as many as a 24-bit sample holds.
    auto shown = [&](std::optional<double> v) {
        return v && std::isfinite(*v) ? UnitFormat::Readable(*v, unit.symbol, 6) : none;
    };
    const auto valueAt = [&] {
        const auto v = ValueAt(s, x);
        return v ? std::optional(unit.FromVolts(*v)) : std::nullopt;
    };
    QString value;
    switch (mode) {
    case CursorMode::ValueXY: value = XText(x, xMax - xMin) + QStringLiteral(", ") + shown(valueAt()); break;
    case CursorMode::ValueX: value = XText(x, xMax - xMin); break;
    case CursorMode::ValueY: value = shown(valueAt()); break;
    case CursorMode::Period: value = opt(Period(s, xMin, xMax)); break;
    case CursorMode::PeakPeak: {
        const auto pp = PeakPeak(s, xMin, xMax);
        // An offset cancels out in a difference, so only the gain applies, by its size, to keep
        // the swing positive when the gain is negative.
        value = shown(pp ? std::optional(*pp * std::fabs(unit.gain)) : std::nullopt);
        break;
    }
    case CursorMode::Frequency: {
        const auto p = Period(s, xMin, xMax);
        // A period of 20 x steps reads as 0.05.
        value = p && *p > 0 ? number(1 / *p) : none;
        break;
    }
    }
    return title + QStringLiteral(": ") + value;
}
