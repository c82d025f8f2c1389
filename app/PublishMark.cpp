/*
 * Builds the text of the publishing mark and paints it as a bordered box, clipped to the data
 * area, leaving the painter's state as it was.
 */
#include "PublishMark.h"

#include "PlotRenderer.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

QString PublishMarkText(quint64 packets, const PublishStats &stats)
{
    QLocale c = QLocale::c();
    c.setNumberOptions({}); // with the thousands' commas
    // Dropped packets are taken off: 1250 handed over with 50 dropped reads "MQTT 1,200".
    QString text = QStringLiteral("MQTT %1").arg(c.toString(packets - stats.droppedPackets));
    if (!stats.connected)
        text += QStringLiteral(" offline");
    if (stats.queuedBatches > 0)
        text += QStringLiteral(", %1 queued").arg(c.toString(stats.queuedBatches));
    if (stats.droppedBatches > 0)
        text += QStringLiteral(", %1 dropped").arg(c.toString(stats.droppedBatches));
    return text;
}

int PaintPublishMark(QPainter &painter, const QRect &data, int left, const QString &text, bool connected)
{
    painter.save();
    QFont font = PlotRenderer::LabelFont();
    font.setBold(true);
    painter.setFont(font);
    const QFontMetrics fm(font);
    // QRect's bottom is inclusive, hence the + 1: with a bottom of 399 and a font height of 14 the
    // box covers 374 to 393, 6 pixels above the edge.
    const QRect box(left, data.bottom() - 6 - (fm.height() + 6) + 1, fm.horizontalAdvance(text) + 10,
                    fm.height() + 6);
    painter.setClipRect(data);
    painter.fillRect(box, QColor(0, 0, 0, 200));
    painter.setPen(connected ? QColor(70, 160, 255) : QColor(240, 170, 40));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.drawText(box.left() + 5, box.top() + 3 + fm.ascent(), text);
    painter.restore();
    return box.right() + 1;
}
