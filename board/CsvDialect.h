#pragma once

#include "BoardPacket.h"
#include "ChannelUnit.h"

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
// reads back to the same float. A channel in a unit of its own (CsvChannelField
// says it in the header) has its value gain × volts + offset computed and
// written as a double, the shortest text that reads back to the same double. Fields are separated by ",", the decimal
// point is always ".", lines end in LF.

inline constexpr int CsvChannels = ChannelCount;
// What a recording's header begins with.
inline constexpr char CsvRecordingStart[] = "time_s,packet,";
// Room one packet's line needs at most.
inline constexpr int MaxCsvLineSize = 256;

// The header line, LF included. Titles are UTF-8 and quoted where CSV needs it.
QByteArray CsvHeader(const QStringList &titles);
// The same with each channel's unit in its field (CsvChannelFieldText); a
// channel without a unit given is in volts.
QByteArray CsvHeader(const QStringList &titles, const QList<ChannelUnit> &units);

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
// The same for a double; 32 bytes of room are enough.
char *WriteShortestDouble(char *out, char *end, double value);

// How each channel's volts are written: as they are, or scaled. Worked out
// once from the units, so that a line costs no look at a unit's symbol.
struct CsvScales {
    std::array<bool, CsvChannels> scaled{};
    std::array<double, CsvChannels> gain{1, 1, 1, 1, 1, 1, 1, 1};
    std::array<double, CsvChannels> offset{};
    // Every channel in the board's volts: lines as they always were.
    bool AllVolts() const;
};
// A channel is scaled unless it is in the board's volts (ChannelUnit::IsVolts);
// a channel without a unit given is in volts.
CsvScales CsvScalesOf(const QList<ChannelUnit> &units);

// Writes one packet's line (LF included) at out, which has MaxCsvLineSize
// bytes of room, and returns its end. timeUs is clamped at 0.
char *WriteCsvLine(char *out, qint64 timeUs, quint64 number, const float *values);
// The same with each scaled channel's value written as a double.
char *WriteCsvLine(char *out, qint64 timeUs, quint64 number, const float *values, const CsvScales &scales);
// The same with the volts channels' texts made already (ValueTexts).
class ValueTexts;
char *WriteCsvLine(char *out, qint64 timeUs, quint64 number, const float *values, const ValueTexts &texts,
                   const CsvScales &scales);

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
// The same for a recording with units: a scaled channel's value read as a
// double, any other as the float it was written from, widened.
struct CsvValueLine {
    double timeS = 0;
    quint64 number = 0;
    std::array<double, CsvChannels> values{};
};
std::optional<CsvValueLine> ReadCsvValueLine(QByteArrayView line, const CsvScales &scales);
