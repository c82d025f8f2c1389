#include "BatchPayload.h"

#include "CsvDialect.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// The float as the CSV recording writes it. JSON has no word for the
// non-finite.
char *jsonFloat(char *out, char *end, float value)
{
    if (!std::isfinite(value)) {
        std::memcpy(out, "null", 4);
        return out + 4;
    }
    return WriteShortestFloat(out, end, value);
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

} // namespace

QByteArray JsonBatchPayload(std::span<const DecodedPacket> packets, qint64 unixOffsetNs)
{
    QByteArray out;
    out.reserve(qsizetype(packets.size()) * 120 + 64);
    char buf[64];
    char *const end = buf + sizeof buf;
    out += "{\"first\":";
    append(out, buf, std::to_chars(buf, end, packets.empty() ? 0 : packets.front().number).ptr);
    out += ",\"time\":[";
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (i)
            out += ',';
        append(out, buf, unixSeconds(buf, end, packets[i].timeNs + unixOffsetNs));
    }
    out += ']';
    for (int k = 0; k < ChannelCount; ++k) {
        out += ",\"ch";
        out += char('1' + k);
        out += "\":[";
        for (std::size_t i = 0; i < packets.size(); ++i) {
            if (i)
                out += ',';
            append(out, buf, jsonFloat(buf, end, packets[i].values[k]));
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

QByteArray InfluxBatchPayload(std::span<const DecodedPacket> packets, qint64 unixOffsetNs, const InfluxTags &tags)
{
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
        out += "packet=";
        append(out, buf, std::to_chars(buf, end, p.number).ptr);
        out += "i ";
        append(out, buf, std::to_chars(buf, end, p.timeNs + unixOffsetNs).ptr);
        out += '\n';
    }
    return out;
}
