#include "CsvLogOutput.h"

#include "CsvDialect.h"
#include "LogFileName.h"

#include <algorithm>

namespace {

LogFileWriter::Target csvTarget(const QString &name)
{
    LogFileWriter::Target t;
    t.standardOutput = name == QLatin1String("-");
    t.stem = LogFileStem(name, u".csv");
    t.extension = QStringLiteral(".csv");
    t.wholeLines = true;
    return t;
}

} // namespace

CsvLogOutput::CsvLogOutput(const Options &options, RotatingOutput::WallClock wallClock)
    : m_runStartNs(options.runStartNs),
      m_scales(CsvScalesOf(options.units)),
      m_output(csvTarget(options.name), options.rotation, CsvHeader(options.titles, options.units), options.runStartNs,
               std::move(wallClock))
{
}

void CsvLogOutput::AddPackets(std::span<const DecodedPacket> packets)
{
    char line[MaxCsvLineSize];
    for (const DecodedPacket &p : packets) {
        // The packet's own time, as a recording has it: several packets of
        // one read do not share a time.
        const qint64 sinceStartNs = std::max<qint64>(0, p.timeNs - m_runStartNs);
        const char *end = WriteCsvLine(line, sinceStartNs / 1000, p.number, p.values.data(), m_scales);
        m_output.Append(line, end - line, p.timeNs);
    }
}
