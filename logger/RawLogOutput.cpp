/*
 * Sets up a raw byte output with no header and no whole-line rule, and leaves the writing and
 * rotation to RotatingOutput.
 */
#include "RawLogOutput.h"

#include "LogFileName.h"

namespace {

LogFileWriter::Target rawTarget(const QString &name)
{
    LogFileWriter::Target t;
    t.stem = LogFileStem(name, u".bin");
    t.extension = QStringLiteral(".bin");
    return t;
}

} // namespace

RawLogOutput::RawLogOutput(const QString &name, qint64 startNs, RotationRule rotation,
                           RotatingOutput::WallClock wallClock)
    : m_output(rawTarget(name), rotation, {}, startNs, std::move(wallClock))
{
}
