#pragma once

#include <QString>
#include <QtGlobal>

// The text of the recording mark: "REC", the time since the recording began
// as H:MM:SS, and the file's size with three significant digits in bytes, kB,
// MB or GB (powers of 1000), e.g. "REC 0:01:05 12.3 MB".
QString RecordMarkText(qint64 elapsedNs, qint64 fileBytes);
