#pragma once

#include "PublishStats.h"

#include <QRect>
#include <QString>

class QPainter;

// The publishing mark beside the REC mark: "MQTT", the packets handed to the
// broker's queue, the batches still waiting and, while the broker is away,
// "offline".
QString PublishMarkText(quint64 packets, const PublishStats &stats);
// Paints it on a dark box at x = left on the lower edge of the data area, in
// blue while connected, amber while not; returns the x after the box.
int PaintPublishMark(QPainter &painter, const QRect &data, int left, const QString &text, bool connected);
