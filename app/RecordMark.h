#pragma once

#include <QRect>
#include <QString>

class QPainter;

// The recording mark: a red dot and the text (see RecordMarkText) in red on a
// dark box, in the lower left corner of the data area.
void PaintRecordMark(QPainter &painter, const QRect &data, const QString &text);
