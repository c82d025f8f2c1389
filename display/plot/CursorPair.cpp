/*
 * Finds, places and draws the two cursors through one shared step: a stored x goes through onAxis,
 * then through the map. Near, SideOf and Paint must be given the same map and seconds, or the line
 * that is hit is not the line that is drawn.
 */
#include "CursorPair.h"

#include "ViewSeconds.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

const QColor colorA(0, 255, 255);
const QColor colorB(255, 128, 255);

double onAxis(double x, const ViewSeconds *seconds)
{
    return seconds ? seconds->SecondsOrRate(x) : x;
}

} // namespace

CursorPair::Which CursorPair::Near(const ScaleMap &map, double px, double reach, const ViewSeconds *seconds) const
{
    if (!shown)
        return None;
    const double da = std::abs(map.XToPixel(onAxis(a, seconds)) - px);
    const double db = std::abs(map.XToPixel(onAxis(b, seconds)) - px);
    // A NaN minimum compares false with reach, so the isfinite test is what rejects it.
    if (std::min(da, db) > reach || !std::isfinite(std::min(da, db)))
        return None;
    // At equal distances A wins.
    return db < da ? B : A;
}

CursorPair::Side CursorPair::SideOf(Which w, const ScaleMap &map, const ViewSeconds *seconds) const
{
    const double x = onAxis(X(w), seconds);
    // A cursor exactly on either limit counts as inside.
    return x < map.XMin() ? Side::Left : x > map.XMax() ? Side::Right : Side::Inside;
}

void CursorPair::Paint(QPainter &p, const ScaleMap &map, const QFont &font, const ViewSeconds *seconds) const
{
    if (!shown)
        return;
    const QRectF d = map.Data();
    p.save();
    p.setFont(font);
    const int h = QFontMetrics(font).height();
    for (Which w : {A, B}) {
        const QColor c = w == A ? colorA : colorB;
        const QString name = w == A ? QStringLiteral("A") : QStringLiteral("B");
        p.setPen(QPen(c, 1));
        switch (SideOf(w, map, seconds)) {
        case Side::Inside: {
            // The half pixel centres the one-pixel pen on a column: 100.3 becomes 100.5.
            const double px = std::round(map.XToPixel(onAxis(X(w), seconds))) + 0.5;
            p.drawLine(QPointF(px, d.top()), QPointF(px, d.bottom()));
            // The letters at the foot, A a line above B, clear of the data cursor's box.
            p.drawText(QPointF(px + 3, d.bottom() - 4 - (w == A ? h : 0)), name);
            break;
        }
        case Side::Left:
        case Side::Right: {
            // An arrow at the edge, pointing to where the cursor is.
            const bool left = SideOf(w, map, seconds) == Side::Left;
            // The tip sits 2 pixels inside the edge and dir leads inward to the base.
            const double edge = left ? d.left() + 2 : d.right() - 2, dir = left ? 1 : -1;
            // A's arrow sits h + 4 above B's, so the two stay apart when both cursors are off the
            // same side.
            const double mid = d.bottom() - 10 - (w == A ? h + 4 : 0);
            QPainterPath arrow;
            arrow.moveTo(edge, mid);
            arrow.lineTo(edge + dir * 9, mid - 5);
            arrow.lineTo(edge + dir * 9, mid + 5);
            arrow.closeSubpath();
            p.fillPath(arrow, c);
            const double tx = left ? edge + 12 : edge - 12 - QFontMetrics(font).horizontalAdvance(name);
            p.drawText(QPointF(tx, mid + h / 3.0), name);
            break;
        }
        }
    }
    p.restore();
}
