/*
 * Turns decoded packets into CSV lines and hands them to a rotating output. The header and the
 * value scales come from the same units, so columns and numbers agree. Both ways of adding packets
 * end in append, which formats one line at a time in a local buffer.
 */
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
    for (const DecodedPacket &p : packets)
        append(p, nullptr);
}

void CsvLogOutput::AddPackets(std::span<const DecodedPacket> packets, std::span<const ValueTexts> texts)
{
    // Texts are matched to packets by index, so texts must hold at least as many entries as
    // packets.
    for (std::size_t i = 0; i < packets.size(); ++i)
        append(packets[i], &texts[i]);
}

void CsvLogOutput::append(const DecodedPacket &p, const ValueTexts *texts)
{
    // The packet's own time, as a recording has it: several packets of
    // one read do not share a time.
    char line[MaxCsvLineSize];
    // A packet stamped before the run's start counts as 0, and the division drops the rest:
    // 1234567 ns becomes 1234 µs.
    const qint64 sinceStartUs = std::max<qint64>(0, p.timeNs - m_runStartNs) / 1000;
    const char *end = texts ? WriteCsvLine(line, sinceStartUs, p.number, p.values.data(), *texts, m_scales)
                            : WriteCsvLine(line, sinceStartUs, p.number, p.values.data(), m_scales);
    m_output.Append(line, end - line, p.timeNs);
}
