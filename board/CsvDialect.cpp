#include "CsvDialect.h"

#include "ValueTexts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

QByteArray CsvField(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    if (utf8.indexOf(',') < 0 && utf8.indexOf('"') < 0 && utf8.indexOf('\n') < 0
        && utf8.indexOf('\r') < 0)
        return utf8;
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
    for (int i = 5; i >= 0; --i) {
        out[i] = char('0' + micro % 10);
        micro /= 10;
    }
    return out + 6;
}

char *WriteShortestFloat(char *out, char *end, float value)
{
    return std::to_chars(out, end, value).ptr;
}

namespace {

// A packet's line; value(out, end, k) writes value k's text.
template <typename Value>
char *writeCsvLine(char *out, qint64 timeUs, quint64 number, Value value)
{
    char *const end = out + MaxCsvLineSize;
    out = WriteSeconds(out, end, std::max<qint64>(timeUs, 0));
    *out++ = ',';
    out = std::to_chars(out, end, number).ptr;
    for (int k = 0; k < CsvChannels; ++k) {
        *out++ = ',';
        out = value(out, end, k);
    }
    *out++ = '\n';
    return out;
}

} // namespace

char *WriteCsvLine(char *out, qint64 timeUs, quint64 number, const float *values)
{
    return writeCsvLine(out, timeUs, number,
                        [values](char *to, char *end, int k) { return WriteShortestFloat(to, end, values[k]); });
}

char *WriteCsvLine(char *out, qint64 timeUs, quint64 number, const ValueTexts &texts)
{
    return writeCsvLine(out, timeUs, number, [&texts](char *to, char *, int k) {
        const std::string_view text = texts.Text(k);
        std::memcpy(to, text.data(), text.size());
        return to + text.size();
    });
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

std::optional<QStringList> ReadCsvHeader(QByteArrayView line)
{
    line = withoutLineEnd(line);
    if (!IsCsvRecordingHeader(line))
        return std::nullopt;
    QStringList titles;
    qsizetype at = sizeof CsvRecordingStart - 1;
    for (;;) {
        QByteArray field;
        if (at < line.size() && line[at] == '"') {
            // Quoted: up to the quote that is not doubled.
            for (++at;; ++at) {
                if (at >= line.size())
                    return std::nullopt;
                if (line[at] == '"') {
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
            if (field.contains('"'))
                return std::nullopt;
            at = end;
        }
        titles << QString::fromUtf8(field);
        if (at >= line.size())
            return titles;
        ++at; // the comma
    }
}

std::optional<CsvPacketLine> ReadCsvLine(QByteArrayView text)
{
    text = withoutLineEnd(text);
    const char *p = text.data();
    const char *const end = p + text.size();
    CsvPacketLine line;
    bool ok = !text.isEmpty();
    auto field = [&](auto &value, bool last) {
        if (!ok)
            return;
        const char *comma = std::find(p, end, ',');
        const auto [ptr, ec] = std::from_chars(p, comma, value);
        ok = ec == std::errc() && ptr == comma && (last ? comma == end : comma != end);
        p = comma == end ? end : comma + 1;
        if constexpr (std::is_floating_point_v<std::remove_reference_t<decltype(value)>>)
            ok = ok && std::isfinite(value);
    };
    field(line.timeS, false);
    field(line.number, false);
    for (int k = 0; k < CsvChannels; ++k)
        field(line.values[size_t(k)], k == CsvChannels - 1);
    if (!ok)
        return std::nullopt;
    return line;
}
