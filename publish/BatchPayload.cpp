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

} // namespace

QByteArray JsonBatchPayload(std::span<const DecodedPacket> packets, qint64 unixOffsetNs)
{
    std::vector<ValueTexts> texts;
    texts.reserve(packets.size());
    for (const DecodedPacket &p : packets)
        texts.emplace_back(p.values.data());
    return JsonBatchPayload(packets, texts, unixOffsetNs);
}

QByteArray JsonBatchPayload(std::span<const DecodedPacket> packets, std::span<const ValueTexts> texts,
                            qint64 unixOffsetNs)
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
    *w++ = '}';
    out.truncate(w - out.data());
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
