#pragma once

// Checks of the CSV recording reader on arbitrary bytes, shared by the fuzz
// target and the test that replays its seed corpus:
// - any bytes give a recording or an ECsvError, never another failure,
// - a recording has at most the most columns, every trace one point per row,
//   every x finite and within [xMin, xMax], and a y range of finite values,
// - a message is never empty and holds no NUL (it would cut the box's text),
// - reading the same bytes again gives the same.
#include "CsvRecording.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace csvcheck {

// A recording's points as text, to compare two readings.
inline std::string pointsText(const CsvRecording &r)
{
    std::string out;
    for (qsizetype t = 0; t < r.channels->Count(); ++t) {
        const PlotChannel &c = r.channels->Channel(t);
        out += c.Title().toStdString() + ':';
        for (qsizetype i = 0; i < c.Count(); ++i) {
            const PlotPoint p = c.Point(i);
            out += std::to_string(p.x) + (p.null ? "-" : std::to_string(p.y)) + ' ';
        }
        out += '\n';
    }
    return out;
}

inline std::string checkOnce(QByteArrayView text, std::string &points, std::string &message)
{
    try {
        const std::optional<CsvRecording> r = CsvRecordingReader::Read(text);
        if (!r)
            return "nothing returned without a cancel";
        if (r->channels->Count() > CsvRecordingReader::MostColumns)
            return "more traces than the most columns";
        for (qsizetype t = 0; t < r->channels->Count(); ++t) {
            const PlotChannel &c = r->channels->Channel(t);
            if (c.Count() != r->rows)
                return "a trace without one point per row";
            for (qsizetype i = 0; i < c.Count(); ++i) {
                const PlotPoint p = c.Point(i);
                if (!std::isfinite(p.x) || p.x < r->xMin || p.x > r->xMax)
                    return "an x that is not finite or outside [xMin, xMax]";
                if (!p.null && std::isfinite(p.y) && !r->y.Empty() && (p.y < r->y.lo || p.y > r->y.hi))
                    return "a y outside the y range";
            }
        }
        if (!r->y.Empty() && !(std::isfinite(r->y.lo) && std::isfinite(r->y.hi)))
            return "a y range that is not finite";
        points = pointsText(*r);
    } catch (const ECsvError &e) {
        if (e.Message().isEmpty())
            return "an empty message";
        if (e.Message().contains(QChar(0)))
            return "a NUL in the message";
        message = e.Message().toStdString();
    }
    return {};
}

inline std::string checkFuzzInput(const uint8_t *data, size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char *>(data), qsizetype(size));
    std::string points, message, points2, message2;
    if (std::string e = checkOnce(text, points, message); !e.empty())
        return e;
    if (std::string e = checkOnce(text, points2, message2); !e.empty())
        return e;
    if (points != points2 || message != message2)
        return "two readings differ";
    return {};
}

} // namespace csvcheck
