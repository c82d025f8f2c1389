#pragma once

#include "Error.h"
#include "PlotChannels.h"
#include "PointStore.h"

#include <QByteArrayView>
#include <QString>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

// A recording read back: one channel per trace column, in the header's order
// and with its titles, the x of every row taken from the x column.
struct CsvRecording {
    QString xTitle;
    bool packetColumns = false; // ours: "time_s,packet," before the traces
    std::shared_ptr<PlotChannels> channels;
    qint64 rows = 0;
    // The extent of the data, for a first view of all of it.
    double xMin = std::numeric_limits<double>::infinity();
    double xMax = -std::numeric_limits<double>::infinity();
    YRange y;
};

// A line of the file that is not a row of numbers of the header's width.
class ECsvError : public VarnelError {
public:
    using VarnelError::VarnelError;
};

// Reads a CSV file whose first line is a header and whose other lines are
// numbers, with ",", ";" or TAB between fields (the header decides which).
// Our recordings (header "time_s,packet,...") take x from the packet column
// and a trace from every column after it; any other file takes x from the
// first column and a trace from every other one. Values are read as doubles;
// one written as the shortest text of a single-precision float (as ours are)
// is kept as that float, so it takes the compact storage. With ";" between
// fields a decimal comma is accepted. An empty field is a gap in its trace.
// Blank lines are skipped. A NUL byte anywhere, or an x that is infinite or
// not a number, refuses the file naming the line. A point the history has no
// room for stops the reading with an error.
namespace CsvRecordingReader {

// The most data (trace) columns a file may have; one with more is refused
// before any trace is made.
inline constexpr int MostColumns = 64;

// About how much memory reading a text of textBytes takes, the text included.
qint64 MemoryNeeded(qint64 textBytes);

// progress(bytesDone) is called every few megabytes; returning false stops
// the reading, and then nothing is returned. A ragged line or a field that
// is not a number raises ECsvError naming the line and its text; nothing of
// the file is returned then either.
std::optional<CsvRecording> Read(QByteArrayView text, const std::function<bool(qint64)> &progress = {});

} // namespace CsvRecordingReader
