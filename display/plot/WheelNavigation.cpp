/*
 * Turns wheel notches into new axis ranges without keeping any state: Turn picks which axes react
 * and hands each to zoomed or scrolled. Both helpers return the old range when the result is not
 * finite.
 */
#include "WheelNavigation.h"

#include <cmath>

namespace {

AxisRange zoomed(AxisRange r, double at, double notches)
{
    const double span = r.span * std::pow(2.0, -notches / 4);
    if (!std::isfinite(span) || span <= 0 || notches == 0)
        return r;
    // Keeps the value at fraction at in place: 0..100 with at 0.25 and 4 notches gets span 50 and
    // min 0 + 25 - 12.5 = 12.5, so 25 still lies a quarter in.
    const double min = r.min + at * r.span - at * span;
    return std::isfinite(min) ? AxisRange{min, span} : r;
}

AxisRange scrolled(AxisRange r, double notches)
{
    const double min = r.min + notches * r.span / 10;
    return std::isfinite(min) ? AxisRange{min, r.span} : r;
}

} // namespace

WheelNavigation::Ranges WheelNavigation::Turn(const Ranges &now, double atX, double atY, Mode mode,
                                              Qt::KeyboardModifiers modifiers, double notchesX,
                                              double notchesY)
{
    // Ctrl wins when both keys are held.
    const bool xOnly = modifiers & Qt::ControlModifier;
    const bool yOnly = !xOnly && (modifiers & Qt::ShiftModifier);
    // Both turned towards larger values; Qt reports the horizontal wheel
    // positive to the left.
    const double vertical = notchesY, horizontal = -notchesX;
    // With one axis chosen, whichever wheel turned drives it.
    const double either = vertical != 0 ? vertical : horizontal;
    if (mode == Mode::Zoom)
        return {yOnly ? now.x : zoomed(now.x, atX, either), xOnly ? now.y : zoomed(now.y, atY, either)};
    return {scrolled(now.x, xOnly ? either : yOnly ? 0 : horizontal),
            scrolled(now.y, yOnly ? either : xOnly ? 0 : vertical)};
}
