#pragma once

#include "BoardPacket.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <optional>

// Our CSV dialect, the lines of a recording. The header is "time_s,packet,"
// and the eight channel titles; every other line is one packet: seconds since
// the recording's first packet (microseconds, six decimals), the packet's
// running number, and the eight values in volts, each the shortest text that
// reads back to the same float. Fields are separated by ",", the decimal
// point is always ".", lines end in LF.

inline constexpr int CsvChannels = ChannelCount;
// What a recording's header begins with.
inline constexpr char CsvRecordingStart[] = "time_s,packet,";
// Room one packet's line needs at most.
inline constexpr int MaxCsvLineSize = 256;

// The header line, LF included. Titles are UTF-8 and quoted where CSV needs it.
QByteArray CsvHeader(const QStringList &titles);

// One field as CSV writes it: in double quotes, with quotes doubled, when it
// holds a comma, a quote, a CR or an LF; as it stands otherwise.
QByteArray CsvField(const QString &text);

// Microseconds as seconds with exactly six decimals ("12.000345"), by
// integer arithmetic, so the text never rounds; a negative time is floored
// ("-0.000001"). Returns the end of the text; 28 bytes of room are enough.
char *WriteSeconds(char *out, char *end, qint64 timeUs);
// The shortest text that reads back to the same float, in the "C" locale's
// notation whatever the user's is (to_chars without a format). Returns its
// end; 16 bytes of room are enough.
char *WriteShortestFloat(char *out, char *end, float value);

// Writes one packet's line (LF included) at out, which has MaxCsvLineSize
// bytes of room, and returns its end. timeUs is clamped at 0.
char *WriteCsvLine(char *out, qint64 timeUs, quint64 number, const float *values);
// The same line from the values' texts made already (ValueTexts).
class ValueTexts;
char *WriteCsvLine(char *out, qint64 timeUs, quint64 number, const ValueTexts &texts);

// Whether a file's first line is a recording's header.
bool IsCsvRecordingHeader(QByteArrayView line);
// The titles of a recording's header line (its CR or LF may stand at the
// end): the fields after "time_s,packet", each read back as CsvField wrote
// it. None when the line is not such a header or a quoted field is not
// closed.
std::optional<QStringList> ReadCsvHeader(QByteArrayView line);

// One packet's line read back strictly: the time, the number and exactly
// eight finite values, with nothing else on the line (its CR or LF may stand
// at the end). None for any other line.
struct CsvPacketLine {
    double timeS = 0;
    quint64 number = 0;
    std::array<float, CsvChannels> values{};
};
std::optional<CsvPacketLine> ReadCsvLine(QByteArrayView line);
