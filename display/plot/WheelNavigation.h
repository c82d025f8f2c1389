#pragma once

#include <Qt>

// The visible range of one axis, Min .. Min + Span.
struct AxisRange {
    double min = 0;
    double span = 1;
    friend bool operator==(const AxisRange &, const AxisRange &) = default;
};

// What a turn of the mouse wheel does to the axes in the toolbar's modes.
// Zoom: each notch forward zooms in by a quarter of the toolbar's factor 2
// (four notches halve the span), about the value under the pointer, which
// stays under it; backward zooms out. Scroll: each notch moves the view by a
// tenth of its span, forward towards larger values; the vertical wheel moves
// the Y axis and a horizontal one the X axis. With Ctrl only the X axis
// moves, with Shift only the Y axis; either wheel then drives that axis.
namespace WheelNavigation {

enum class Mode { Scroll, Zoom };

struct Ranges {
    AxisRange x, y;
    friend bool operator==(const Ranges &, const Ranges &) = default;
};

// at: the pointer's place in the data area as fractions, 0 at the left and at
// the bottom, 1 at the right and at the top. notchesX, notchesY: the wheel's
// turn in notches (Qt's angleDelta / 120; fractions from fine wheels and
// touchpads), positive forward and for the horizontal wheel to the left as
// Qt reports it. A span that would leave the finite positive doubles stays.
Ranges Turn(const Ranges &now, double atX, double atY, Mode mode, Qt::KeyboardModifiers modifiers,
            double notchesX, double notchesY);

} // namespace WheelNavigation
