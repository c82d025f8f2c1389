#pragma once

#include <QRect>
#include <QString>

class QPainter;

// The recording mark: a red dot and the text (see RecordMarkText) in red on a
// dark box, at x = left on the lower edge of the data area. Returns the x
// after the box.
int PaintRecordMark(QPainter &painter, const QRect &data, int left, const QString &text);
