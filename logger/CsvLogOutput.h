#pragma once

#include "ChannelUnit.h"
#include "CsvDialect.h"
#include "DecodedPacket.h"
#include "RotatingOutput.h"
#include "ValueTexts.h"

#include <QStringList>
#include <span>

// varnel-log's --csv output: the recording format (CsvRecordLine), one line
// per good packet, time_s counted from the run's start across every file.
class CsvLogOutput {
public:
    struct Options {
        QString name;       // a stem (a trailing ".csv" is dropped), or "-" for standard output
        QStringList titles; // the eight channel titles of the header
        qint64 runStartNs = 0; // the run's start on the packets' clock
        RotationRule rotation;
        QList<ChannelUnit> units; // each channel's unit (none: volts), said in the header
    };

    explicit CsvLogOutput(const Options &options,
                          RotatingOutput::WallClock wallClock = [] { return QDateTime::currentDateTime(); });

    void AddPackets(std::span<const DecodedPacket> packets);
    // The same with the values' texts made already, one for each packet.
    void AddPackets(std::span<const DecodedPacket> packets, std::span<const ValueTexts> texts);
    void Flush() { m_output.Flush(); }
    void Stop() { m_output.Stop(); }

    LogFileWriter &Writer() { return m_output.Writer(); }

private:
    // texts: the values' texts made already; null: made here.
    void append(const DecodedPacket &packet, const ValueTexts *texts);

    const qint64 m_runStartNs;
    const CsvScales m_scales;
    RotatingOutput m_output;
};
