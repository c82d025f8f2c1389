/*
 * Turns a recording's header and packet lines into CSV text and back. For writing, CsvScalesOf
 * boils the units down once, and the WriteCsvLine overloads all end in one template that differs
 * only in where a volts channel's text comes from. For reading, ReadCsvHeader undoes CsvField's
 * quoting, and both line readers share readLine, which gives up at the first field that does not
 * fit. The writers work on raw pointers and rely on the caller for enough room.
 */
#include "CsvDialect.h"

#include "CsvChannelField.h"
#include "ValueTexts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

QByteArray CsvField(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    // Looking at bytes is enough: the four characters are ASCII, and no byte of a longer UTF-8
    // character equals one.
    if (utf8.indexOf(',') < 0 && utf8.indexOf('"') < 0 && utf8.indexOf('\n') < 0
        && utf8.indexOf('\r') < 0)
        return utf8;
    // Doubled before the outer quotes are added, which must stay single: a"b becomes "a""b".
    utf8.replace("\"", "\"\"");
    return '"' + utf8 + '"';
}

QByteArray CsvHeader(const QStringList &titles)
{
    QByteArray line = "time_s,packet";
    for (const QString &title : titles)
        line += ',' + CsvField(title);
    line += '\n';
    return line;
}

QByteArray CsvHeader(const QStringList &titles, const QList<ChannelUnit> &units)
{
    QByteArray line = "time_s,packet";
    // The unit joins the title before quoting, so a comma in a symbol is covered too.
    for (qsizetype k = 0; k < titles.size(); ++k)
        line += ',' + CsvField(CsvChannelFieldText(titles[k], k < units.size() ? units[k] : ChannelUnit{}));
    line += '\n';
    return line;
}

char *WriteSeconds(char *out, char *end, qint64 timeUs)
{
    qint64 seconds = timeUs / 1'000'000;
    qint64 micro = timeUs % 1'000'000;
    if (micro < 0) {
        micro += 1'000'000;
        --seconds;
    }
    out = std::to_chars(out, end, seconds).ptr;
    *out++ = '.';
    // Filled from the last digit back, which keeps the leading zeros: 345 gives 000345.
    for (int i = 5; i >= 0; --i) {
        out[i] = char('0' + micro % 10);
        micro /= 10;
    }
    return out + 6;
}

char *WriteShortestFloat(char *out, char *end, float value)
{
    // The float overload matters: 0.1f gives 0.1, but widened to double it would give
    // 0.10000000149011612.
    return std::to_chars(out, end, value).ptr;
}

char *WriteShortestDouble(char *out, char *end, double value)
{
    return std::to_chars(out, end, value).ptr;
}

bool CsvScales::AllVolts() const
{
    return std::none_of(scaled.begin(), scaled.end(), [](bool s) { return s; });
}

CsvScales CsvScalesOf(const QList<ChannelUnit> &units)
{
    CsvScales s;
    for (int k = 0; k < CsvChannels && k < units.size(); ++k) {
        // A gain of 1 with another symbol still counts as scaled, so such a channel is written as
        // a double.
        s.scaled[size_t(k)] = !units[k].IsVolts();
        s.gain[size_t(k)] = units[k].gain;
        s.offset[size_t(k)] = units[k].offset;
    }
    return s;
}

namespace {

// A packet's line; volts(out, end, k) writes channel k's volts, a scaled
// channel is written as a double.
template <typename Volts>
char *writeCsvLine(char *out, qint64 timeUs, quint64 number, const float *values, const CsvScales &scales,
                   Volts volts)
{
    // The longest line: 26 bytes of time, 20 of number, eight doubles of at
    // most 24 and nine separators: 248.
    char *const end = out + MaxCsvLineSize;
    // A packet timed before the recording's start gets 0.000000.
    out = WriteSeconds(out, end, std::max<qint64>(timeUs, 0));
    *out++ = ',';
    out = std::to_chars(out, end, number).ptr;
    for (size_t k = 0; k < size_t(CsvChannels); ++k) {
        *out++ = ',';
        // The same arithmetic as ChannelUnit::FromVolts. VoltsOfValue compares with that result to
        // find the original float again, so the two must stay alike.
        out = scales.scaled[k] ? WriteShortestDouble(out, end, scales.gain[k] * double(values[k]) + scales.offset[k])
                               : volts(out, end, int(k));
    }
    *out++ = '\n';
    return out;
}

} // namespace

char *WriteCsvLine(char *out, qint64 timeUs, quint64 number, const float *values, const CsvScales &scales)
{
    return writeCsvLine(out, timeUs, number, values, scales,
                        [values](char *to, char *end, int k) { return WriteShortestFloat(to, end, values[k]); });
}

char *WriteCsvLine(char *out, qint64 timeUs, quint64 number, const float *values, const ValueTexts &texts,
                   const CsvScales &scales)
{
    return writeCsvLine(out, timeUs, number, values, scales, [&texts](char *to, char *, int k) {
        const std::string_view text = texts.Text(k);
        // Copied without a look at the room left. The texts must belong to the same packet as
        // values, which scaled channels still read.
        std::memcpy(to, text.data(), text.size());
        return to + text.size();
    });
}

char *WriteCsvLine(char *out, qint64 timeUs, quint64 number, const float *values)
{
    // Default scales mark no channel as scaled, so each value is written as a float.
    static const CsvScales volts;
    return WriteCsvLine(out, timeUs, number, values, volts);
}

namespace {

QByteArrayView withoutLineEnd(QByteArrayView line)
{
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
    return line;
}

} // namespace

bool IsCsvRecordingHeader(QByteArrayView line)
{
    return line.startsWith(QByteArrayView(CsvRecordingStart));
}

// A title comes back with any unit text still in it; ReadCsvChannelField splits the two. The
// number of titles is not checked.
std::optional<QStringList> ReadCsvHeader(QByteArrayView line)
{
    line = withoutLineEnd(line);
    if (!IsCsvRecordingHeader(line))
        return std::nullopt;
    QStringList titles;
    // sizeof counts the terminating zero, so this is 14, the first title's offset.
    qsizetype at = sizeof CsvRecordingStart - 1;
    for (;;) {
        QByteArray field;
        if (at < line.size() && line[at] == '"') {
            // Quoted: up to the quote that is not doubled.
            for (++at;; ++at) {
                if (at >= line.size())
                    return std::nullopt;
                if (line[at] == '"') {
                    // A doubled quote stands for one quote and the field goes on; a single one
                    // closes it.
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        field += '"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += line[at];
            }
            if (at < line.size() && line[at] != ',')
                return std::nullopt;
        } else {
            const qsizetype comma = line.indexOf(',', at);
            const qsizetype end = comma < 0 ? line.size() : comma;
            field = line.sliced(at, end - at).toByteArray();
            // CsvField would have quoted such a field, so it is refused.
            if (field.contains('"'))
                return std::nullopt;
            at = end;
        }
        titles << QString::fromUtf8(field);
        if (at >= line.size())
            return titles;
        // After a comma at the line's end, the next round adds an empty title.
        ++at; // the comma
    }
}

namespace {

// asDouble(k): channel k's value is a double's text (a scaled one), else a
// float's, widened.
template <typename Line, typename AsDouble>
std::optional<Line> readLine(QByteArrayView text, AsDouble asDouble)
{
    text = withoutLineEnd(text);
    const char *p = text.data();
    const char *const end = p + text.size();
    Line line;
    bool ok = !text.isEmpty();
    auto field = [&](auto &value, bool last) {
        if (!ok)
            return;
        const char *comma = std::find(p, end, ',');
        const auto [ptr, ec] = std::from_chars(p, comma, value);
        // The number must fill its field. The last field must reach the line's end and the others
        // must be followed by a comma, so seven or nine values both fail.
        ok = ec == std::errc() && ptr == comma && (last ? comma == end : comma != end);
        p = comma == end ? end : comma + 1;
        // from_chars also accepts inf and nan, which are refused here.
        if constexpr (std::is_floating_point_v<std::remove_reference_t<decltype(value)>>)
            ok = ok && std::isfinite(value);
    };
    field(line.timeS, false);
    field(line.number, false);
    for (int k = 0; k < CsvChannels; ++k) {
        auto &value = line.values[size_t(k)];
        if constexpr (std::is_same_v<std::remove_reference_t<decltype(value)>, double>) {
            if (!asDouble(k)) {
                // Parsed as a float first, to get the written value back: 0.1 read straight as a
                // double would differ from the widened float.
                float f = 0;
                field(f, k == CsvChannels - 1);
                value = double(f);
                continue;
            }
        }
        field(value, k == CsvChannels - 1);
    }
    if (!ok)
        return std::nullopt;
    return line;
}

} // namespace

std::optional<CsvPacketLine> ReadCsvLine(QByteArrayView text)
{
    return readLine<CsvPacketLine>(text, [](int) { return false; });
}

std::optional<CsvValueLine> ReadCsvValueLine(QByteArrayView text, const CsvScales &scales)
{
    // The values stay in each channel's unit; nothing is turned back into volts here.
    return readLine<CsvValueLine>(text, [&](int k) { return scales.scaled[size_t(k)]; });
}
