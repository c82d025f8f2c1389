#pragma once

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

// The lines of a CSV recording. The header is "time_s,packet," and the eight
// channel titles; every other line is one packet: seconds since the recording
// began (microseconds, six decimals), the packet's number from 0, and the eight
// values in volts, each the shortest text that reads back to the same float.
// Fields are separated by ",", the decimal point is always ".", lines end in LF.

inline constexpr int CsvChannels = 8;
// Room one packet's line needs at most.
inline constexpr int MaxCsvLineSize = 256;

// The header line, LF included. Titles are UTF-8 and quoted where CSV needs it.
QByteArray CsvHeader(const QStringList &titles);

// One field as CSV writes it: in double quotes, with quotes doubled, when it
// holds a comma, a quote, a CR or an LF; as it stands otherwise.
QByteArray CsvField(const QString &text);

// Writes one packet's line (LF included) at out, which has MaxCsvLineSize
// bytes of room, and returns its end. timeUs is clamped at 0.
char *WriteCsvLine(char *out, qint64 timeUs, quint64 number, const float *values);
