#include "CsvRecordLine.h"

#include <charconv>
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

char *WriteCsvLine(char *out, qint64 timeUs, quint64 number, const float *values)
{
    char *const end = out + MaxCsvLineSize;
    if (timeUs < 0)
        timeUs = 0;
    // Whole seconds, then exactly six digits of microseconds: integer
    // arithmetic, so the text is the clock's reading and never rounds.
    out = std::to_chars(out, end, timeUs / 1'000'000).ptr;
    *out++ = '.';
    qint64 micro = timeUs % 1'000'000;
    for (int i = 5; i >= 0; --i) {
        out[i] = char('0' + micro % 10);
        micro /= 10;
    }
    out += 6;
    *out++ = ',';
    out = std::to_chars(out, end, number).ptr;
    // to_chars without a format writes the shortest text that reads back to
    // the same float, in the "C" locale's notation whatever the user's is.
    for (int k = 0; k < CsvChannels; ++k) {
        *out++ = ',';
        out = std::to_chars(out, end, values[k]).ptr;
    }
    *out++ = '\n';
    return out;
}
