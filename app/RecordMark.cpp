/*
 * Sizes a box from the bold label font's metrics, draws it clipped to the data area and hands back
 * the painter's state unchanged.
 */
#include "RecordMark.h"

#include "PlotRenderer.h"

#include <QFontMetrics>
#include <QPainter>

int PaintRecordMark(QPainter &painter, const QRect &data, int left, const QString &text)
{
    painter.save();
    QFont font = PlotRenderer::LabelFont();
    font.setBold(true);
    painter.setFont(font);
    const QFontMetrics fm(font);
    const int dot = fm.ascent() * 2 / 3;
    // QRect::bottom() is the last row inside: with bottom 99 and a text height of 14, the box
    // spans rows 74 to 93, leaving six free.
    const QRect box(left, data.bottom() - 6 - (fm.height() + 6) + 1,
                    dot + 4 + fm.horizontalAdvance(text) + 12, fm.height() + 6);
    painter.setClipRect(data);
    painter.fillRect(box, QColor(0, 0, 0, 200));
    const QColor red(235, 40, 40);
    painter.setPen(red);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(red);
    painter.drawEllipse(QRect(box.left() + 5, box.top() + (box.height() - dot) / 2, dot, dot));
    painter.drawText(box.left() + 5 + dot + 4, box.top() + 3 + fm.ascent(), text);
    painter.restore();
    return box.right() + 1;
}
