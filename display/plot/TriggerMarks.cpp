#include "TriggerMarks.h"

#include "ContrastColor.h"
#include "ScaleMap.h"

#include <QPainter>
#include <QPolygonF>

void TriggerMarks::Paint(QPainter &painter, const ScaleMap &map, const QRect &data) const
{
    if (!shown)
        return;
    constexpr double Size = 5;
    // On the black face a dark channel colour (maroon) is lightened until it reads.
    QColor color = this->color;
    for (int i = 0; i < 8 && ContrastRatio(color, Qt::black) < 4; ++i)
        color = color.lighter(130);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(data);
    const double y = map.YToPixel(level);
    if (y >= data.top() && y <= data.bottom() + 1) {
        painter.setPen(QPen(color, 1, Qt::DashLine));
        painter.drawLine(QPointF(data.left(), y), QPointF(data.right(), y));
        // A pointer at the y axis, into the data area.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(QPolygonF({QPointF(data.left(), y - Size), QPointF(data.left() + Size * 1.6, y),
                                       QPointF(data.left(), y + Size)}));
    }
    if (x) {
        const double px = map.XToPixel(*x);
        if (px >= data.left() && px <= data.right() + 1) {
            // A pointer up from the x axis, and a short tick down from the top.
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            const double b = data.bottom() + 1;
            painter.drawPolygon(
                QPolygonF({QPointF(px - Size, b), QPointF(px, b - Size * 1.6), QPointF(px + Size, b)}));
            painter.setPen(QPen(color, 1));
            painter.drawLine(QPointF(px, data.top()), QPointF(px, data.top() + Size * 1.6));
        }
    }
    painter.restore();
}
