#include "BatchPayload.h"

#include "CsvDialect.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// The float as the CSV recording writes it (its text made already). JSON
// has no word for the non-finite.
char *jsonFloat(char *out, float value, std::string_view text)
{
    if (!std::isfinite(value)) {
        std::memcpy(out, "null", 4);
        return out + 4;
    }
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Seconds with exactly six decimals, cut (not rounded) to the microsecond.
char *unixSeconds(char *out, char *end, qint64 ns)
{
    return WriteSeconds(out, end, ns / 1000 - (ns < 0 && ns % 1000 != 0 ? 1 : 0));
}

void append(QByteArray &to, const char *begin, const char *end)
{
    to.append(begin, end - begin);
}

QByteArray escapedTag(const QString &value)
{
    QByteArray out;
    for (const char c : value.toUtf8()) {
        if (c == ',' || c == '=' || c == ' ' || c == '\\')
            out += '\\';
        if (c == '\n' || c == '\r')
            out += ' '; // a line end would end the line; the tag gets a blank
        else
            out += c;
    }
    return out;
}

char *jsonDouble(char *out, char *end, double value)
{
    if (!std::isfinite(value)) {
        std::memcpy(out, "null", 4);
        return out + 4;
    }
    return WriteShortestDouble(out, end, value);
}

// A JSON string: quotes, backslashes and control characters escaped.
QByteArray jsonString(const QString &text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (uchar(c) < 0x20) {
            out += QByteArray("\\u00") + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    return out + '"';
}

// An influx string field's value: quotes and backslashes escaped, a line
// end made a blank.
QByteArray influxString(const QString &text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c == '\n' || c == '\r' ? ' ' : c;
    }
    return out + '"';
}

// The channels published scaled.
std::vector<int> scaledChannels(const QList<ChannelUnit> &units)
{
    std::vector<int> scaled;
    for (int k = 0; k < ChannelCount && k < units.size(); ++k)
        if (!units[k].IsVolts())
            scaled.push_back(k);
    return scaled;
}

} // namespace

QByteArray JsonBatchPayload(std::span<const DecodedPacket> packets, qint64 unixOffsetNs, const QList<ChannelUnit> &units)
{
    std::vector<ValueTexts> texts;
    texts.reserve(packets.size());
    for (const DecodedPacket &p : packets)
        texts.emplace_back(p.values.data());
    return JsonBatchPayload(packets, texts, unixOffsetNs, units);
}

QByteArray JsonBatchPayload(std::span<const DecodedPacket> packets, std::span<const ValueTexts> texts,
                            qint64 unixOffsetNs, const QList<ChannelUnit> &units)
{
    // Written straight into a buffer sized for the longest texts, then cut
    // to what was written: a byte array's append per comma would cost more
    // than the numbers themselves.
    constexpr qsizetype TimeText = 28;  // sign, 19 digits, point, 6 decimals
    constexpr qsizetype FloatText = 16; // the longest shortest float is 15
    const qsizetype n = qsizetype(packets.size());
    QByteArray out(64 + n * (TimeText + 1) + ChannelCount * (8 + n * (FloatText + 1)), Qt::Uninitialized);
    char *w = out.data();
    char *const end = w + out.size();
    auto put = [&w](std::string_view text) {
        std::memcpy(w, text.data(), text.size());
        w += text.size();
    };
    put("{\"first\":");
    w = std::to_chars(w, end, packets.empty() ? 0 : packets.front().number).ptr;
    put(",\"time\":[");
    for (qsizetype i = 0; i < n; ++i) {
        if (i)
            *w++ = ',';
        w = unixSeconds(w, end, packets[size_t(i)].timeNs + unixOffsetNs);
    }
    *w++ = ']';
    for (int k = 0; k < ChannelCount; ++k) {
        put(",\"ch");
        *w++ = char('1' + k);
        put("\":[");
        for (qsizetype i = 0; i < n; ++i) {
            if (i)
                *w++ = ',';
            w = jsonFloat(w, packets[size_t(i)].values[k], texts[size_t(i)].Text(k));
        }
        *w++ = ']';
    }
    out.truncate(w - out.data());
    char buf[64];
    char *const bufEnd = buf + sizeof buf;
    for (const int k : scaledChannels(units)) {
        const ChannelUnit &u = units[k];
        out += ",\"ch";
        out += char('1' + k);
        out += "_unit\":" + jsonString(u.symbol) + ",\"ch";
        out += char('1' + k);
        out += "_scaled\":[";
        for (std::size_t i = 0; i < packets.size(); ++i) {
            if (i)
                out += ',';
            append(out, buf, jsonDouble(buf, bufEnd, u.FromVolts(packets[i].values[k])));
        }
        out += ']';
    }
    out += '}';
    return out;
}

InfluxTags::InfluxTags(const QString &host, const QString &device)
    : text(",host=" + escapedTag(host) + ",device=" + escapedTag(device))
{
}

QByteArray InfluxBatchPayload(std::span<const DecodedPacket> packets, qint64 unixOffsetNs, const InfluxTags &tags,
                              const QList<ChannelUnit> &units)
{
    struct Scaled {
        int k;
        QByteArray unitField; // ,chK_unit="…"
    };
    std::vector<Scaled> scaled;
    for (const int k : scaledChannels(units))
        scaled.push_back({k, ",ch" + QByteArray(1, char('1' + k)) + "_unit=" + influxString(units[k].symbol)});
    QByteArray out;
    out.reserve(qsizetype(packets.size()) * (150 + tags.text.size()));
    char buf[64];
    char *const end = buf + sizeof buf;
    for (const DecodedPacket &p : packets) {
        out += "varnel";
        out += tags.text;
        out += ' ';
        for (int k = 0; k < ChannelCount; ++k) {
            // The line protocol has no NaN or infinity: such a field is left out.
            if (!std::isfinite(p.values[k]))
                continue;
            out += "ch";
            out += char('1' + k);
            out += '=';
            append(out, buf, WriteShortestFloat(buf, end, p.values[k]));
            out += ',';
        }
        for (const Scaled &c : scaled) {
            const double v = units[c.k].FromVolts(p.values[c.k]);
            if (!std::isfinite(v))
                continue;
            out += "ch";
            out += char('1' + c.k);
            out += "_scaled=";
            append(out, buf, WriteShortestDouble(buf, end, v));
            out += c.unitField;
            out += ',';
        }
        out += "packet=";
        append(out, buf, std::to_chars(buf, end, p.number).ptr);
        out += "i ";
        append(out, buf, std::to_chars(buf, end, p.timeNs + unixOffsetNs).ptr);
        out += '\n';
    }
    return out;
}
