#pragma once

#include "ChannelUnit.h"
#include "CsvDialect.h"
#include "StreamSource.h"

#include <QFile>
#include <QString>
#include <vector>

// A recording played back as a stream. A raw capture goes out byte for byte,
// as the port once read it. A CSV recording (its first line begins with
// "time_s,packet,") goes out as one packet per line: each value turns back
// into volts, (value - offset) / gain with the unit its header field names
// (volts as they are when it names none), and then into its sample,
// volts × 10,000,000 ÷ 3 rounded, as 24-bit two's complement (clamped to the
// 24-bit range), the inverse of the decoder's scale.
class ReplaySource : public StreamSource {
public:
    // Throws VarnelError "Cannot open file "<name>". <reason>".
    explicit ReplaySource(const QString &fileName);

    bool IsCsv() const { return m_csv; }
    // Ends the stream early at a line that is not a packet of ours; the
    // message names the line.
    int NextPiece(char *out) override;
    void QueueFault(PacketFault) override {} // a recording is played as it was
    // Why the stream ended before the file did; empty when it did not.
    const QString &Error() const { return m_error; }

private:
    int nextPacket(char *out);

    QFile m_file;
    bool m_csv = false;
    qint64 m_line = 1; // the line last read
    std::vector<char> m_text;
    QList<ChannelUnit> m_units; // each channel's, from the header
    CsvScales m_scales;
    QString m_error;
};
