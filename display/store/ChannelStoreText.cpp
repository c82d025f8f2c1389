/*
 * Converts a channel's points to store text and back. WriteChannelStoreText formats lines into one
 * reused buffer and hands it on when full; ChannelStoreText joins those pieces into a single
 * array. ReadChannelStoreText goes through the text once, line by line, and appends to the channel
 * without clearing it first. If the progress callback throws, the pieces or points already passed
 * on stay where they are.
 */
#include "ChannelStoreText.h"

#include "ChannelPoints.h"
#include "FloatText.h"

#include <algorithm>
#include <cstring>

namespace {

// x, TAB, y, CR LF.
constexpr qsizetype MaxLineSize = 2 * MaxFloatTextSize + 3;

// Progress is told once per this many lines.
constexpr qsizetype ProgressLines = 1 << 16;

QByteArrayView trimmed(const char *begin, const char *end)
{
    // Compared as unsigned, bytes from 0x80 up count as text; as signed chars they would be
    // negative and get trimmed.
    while (begin < end && static_cast<unsigned char>(*begin) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(end[-1]) <= 0x20)
        --end;
    return QByteArrayView(begin, end - begin);
}

bool isNull(QByteArrayView text)
{
    // Setting bit 0x20 folds an ASCII letter to lower case: 'N', 0x4E, becomes 0x6E.
    return text.size() == 4 && (text[0] | 0x20) == 'n' && (text[1] | 0x20) == 'u'
        && (text[2] | 0x20) == 'l' && (text[3] | 0x20) == 'l';
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

void WriteChannelStoreText(const ChannelPoints &points, char decimal, const StoreTextSink &write,
                           const StoreProgress &progress)
{
    constexpr qsizetype Piece = qsizetype(1) << 20;
    const qsizetype count = points.Count();
    // A line is begun only while used is below Piece, so room for one longest line beyond it
    // replaces a bounds check: at most 1048575 + 67 bytes.
    QByteArray text(Piece + MaxLineSize, Qt::Uninitialized);
    qsizetype used = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (progress && i % ProgressLines == 0)
            progress(i, count);
        char *const start = text.data() + used;
        const PlotPoint point = points.Point(i);
        char *out = WriteFloatText(start, point.x, decimal);
        *out++ = '\t';
        if (point.null) {
            std::memcpy(out, "Null", 4);
            out += 4;
        } else {
            out = WriteFloatText(out, point.y, decimal);
        }
        *out++ = '\r';
        *out++ = '\n';
        used += out - start;
        if (used >= Piece) {
            write(QByteArrayView(text.constData(), used));
            used = 0;
        }
    }
    if (used > 0)
        write(QByteArrayView(text.constData(), used));
}

QByteArray ChannelStoreText(const ChannelPoints &points, char decimal, const StoreProgress &progress)
{
    QByteArray text;
    text.reserve(points.Count() * 26); // a live line is about 25 bytes
    WriteChannelStoreText(
        points, decimal, [&text](QByteArrayView piece) { text.append(piece); }, progress);
    return text;
}

void ReadChannelStoreText(QByteArrayView text, ChannelPoints &points, char decimal,
                          const StoreProgress &progress)
{
    if (text.isEmpty())
        return;
    const char *p = text.data();
    const char *end = p + text.size();
    if (const void *zero = std::memchr(p, 0, text.size()))
        end = static_cast<const char *>(zero);

    const char *const firstEnd = std::find_if(p, end, isLineEnd);
    // A TAB in the first line leaves the comma free as decimal symbol: with decimal ',' the x text
    // "1,5" before a TAB reads as 1.5.
    const char separator = std::memchr(p, '\t', firstEnd - p) ? '\t' : ',';

    const char *const begin = p;
    for (qsizetype line = 0; p < end; ++line) {
        if (progress && line % ProgressLines == 0)
            progress(p - begin, end - begin);
        const char *lineEnd = p;
        const char *split = nullptr;
        for (; lineEnd < end && !isLineEnd(*lineEnd); ++lineEnd)
            if (*lineEnd == separator && !split)
                split = lineEnd;

        // A line without the separator, blank ones included, is passed over without an error.
        if (split) {
            const QByteArrayView x = trimmed(p, split);
            const QByteArrayView y = trimmed(split + 1, lineEnd);
            if (!x.isEmpty()) {
                if (isNull(y)) {
                    // Only the point just taken is marked: a full history takes none.
                    const qsizetype held = points.Count();
                    points.Append(TextToFloat(x, decimal), 0);
                    if (points.Count() > held)
                        points.MarkLastNull();
                } else {
                    // Converted in a statement of its own, because C++ leaves the order of
                    // evaluating arguments open and x must be the one reported when both are bad.
                    const double xValue = TextToFloat(x, decimal);
                    points.Append(xValue, TextToFloat(y, decimal));
                }
            }
        }

        p = lineEnd;
        if (p < end)
            p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
    }
}
