/*
 * Gathers units into larger pieces for the writer and decides where one file ends and the next
 * begins. Both limits are checked before a unit is added, so the unit that would break one opens
 * the new file.
 */
#include "RotatingOutput.h"

namespace {

constexpr qsizetype PieceSize = 64 * 1024;

RotationRule ruleFor(const LogFileWriter::Target &target, RotationRule rule)
{
    // Standard output is one stream, never rotated.
    return target.standardOutput ? RotationRule{} : rule;
}

} // namespace

RotatingOutput::RotatingOutput(LogFileWriter::Target target, RotationRule rule, QByteArray header,
                               qint64 startNs, WallClock wallClock)
    : m_writer(target), m_rule(ruleFor(target, rule)), m_header(std::move(header)),
      m_wallClock(std::move(wallClock))
{
    m_pending.reserve(PieceSize + 4096);
    startFile(startNs);
}

void RotatingOutput::startFile(qint64 timeNs)
{
    // Units still pending belong to the old file, so they must be queued before the new file's
    // piece.
    Flush();
    m_writer.StartFile(m_wallClock(), m_header);
    m_fileBytes = m_header.size();
    m_fileStartNs = timeNs;
}

void RotatingOutput::Append(const char *data, qsizetype n, qint64 timeNs)
{
    if (m_writer.Failed())
        return;
    const bool holdsUnits = m_fileBytes > m_header.size();
    // With maxBytes 1000 and 950 bytes in the file, a unit of 50 still fits and one of 51 starts a
    // new file.
    if (holdsUnits
        && ((m_rule.maxBytes > 0 && m_fileBytes + n > m_rule.maxBytes)
            || (m_rule.maxNs > 0 && timeNs - m_fileStartNs >= m_rule.maxNs)))
        startFile(timeNs);
    m_pending.append(data, n);
    m_fileBytes += n;
    if (m_pending.size() >= PieceSize)
        Flush();
}

void RotatingOutput::Flush()
{
    if (m_pending.isEmpty())
        return;
    // Handed over whole, not shared: the writer's thread owns it from now on.
    m_writer.Write(std::exchange(m_pending, QByteArray()));
    m_pending.reserve(PieceSize + 4096);
}

void RotatingOutput::Stop()
{
    Flush();
    m_writer.Stop();
}
