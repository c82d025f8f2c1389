#pragma once

// Reads a CSV recording back for the tests: the header's fields, and per line
// the time, the number and the eight values, read whatever the locale says.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTest>
#include <array>
#include <charconv>

struct CsvRow {
    double time = 0;
    quint64 number = 0;
    std::array<float, 8> values{};
};

struct CsvLines {
    QByteArray header;
    QList<CsvRow> rows;
    bool endsWithLf = false;
    bool wellFormed = true; // every line has ten fields that read fully
};

inline CsvLines ReadCsvLines(const QString &fileName)
{
    CsvLines r;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        r.wellFormed = false;
        return r;
    }
    const QByteArray all = f.readAll();
    r.endsWithLf = all.endsWith('\n');
    QList<QByteArray> lines = all.split('\n');
    if (r.endsWithLf)
        lines.removeLast();
    if (lines.isEmpty())
        return r;
    r.header = lines.takeFirst();
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() != 10) {
            r.wellFormed = false;
            continue;
        }
        CsvRow row;
        auto read = [&r](const QByteArray &field, auto &value) {
            const char *end = field.constData() + field.size();
            const auto [ptr, ec] = std::from_chars(field.constData(), end, value);
            r.wellFormed &= ec == std::errc() && ptr == end && !field.isEmpty();
        };
        read(fields[0], row.time);
        read(fields[1], row.number);
        for (int k = 0; k < 8; ++k)
            read(fields[k + 2], row.values[k]);
        r.rows << row;
    }
    return r;
}
