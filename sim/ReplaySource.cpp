/*
 * Plays a recorded file back as stream pieces. The constructor tells the format from the first
 * bytes: for a CSV recording it takes the channel units from the header, and each value line then
 * becomes one packet; other content goes out as raw bytes. A piece of 0 bytes ends the stream, at
 * the end of the file or after an error, which m_error then keeps.
 */
#include "ReplaySource.h"

#include "CsvChannelField.h"
#include "CsvDialect.h"
#include "Error.h"
#include "PacketGenerator.h"
#include "SampleScale.h"

#include <QFileInfo>

namespace {

constexpr qint64 MaxLineBytes = 4096;

} // namespace

ReplaySource::ReplaySource(const QString &fileName) : m_file(fileName), m_text(MaxLineBytes + 1)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw VarnelError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QFileInfo(fileName).absoluteFilePath(), m_file.errorString()));
    // Peeking leaves the read position alone, so a raw file is replayed from its first byte.
    m_csv = IsCsvRecordingHeader(m_file.peek(sizeof CsvRecordingStart - 1));
    if (m_csv) {
        // The header: each channel's unit, from its field.
        const qint64 n = m_file.readLine(m_text.data(), MaxLineBytes + 1);
        if (const std::optional<QStringList> fields = ReadCsvHeader(QByteArrayView(m_text.data(), qMax<qint64>(n, 0))))
            for (int k = 0; k < PacketGenerator::Channels && k < fields->size(); ++k)
                m_units << ReadCsvChannelField(fields->at(k)).unit;
        // nextPacket indexes all eight units, so a short or unreadable header is filled up with
        // default ones.
        m_units.resize(PacketGenerator::Channels);
        m_scales = CsvScalesOf(m_units);
    }
}

int ReplaySource::NextPiece(char *out)
{
    if (!m_error.isEmpty())
        return 0;
    if (m_csv)
        return nextPacket(out);
    const qint64 n = m_file.read(out, MaxPieceBytes);
    if (n < 0)
        m_error = m_file.errorString();
    return int(qMax<qint64>(n, 0));
}

int ReplaySource::nextPacket(char *out)
{
    for (;;) {
        const qint64 n = m_file.readLine(m_text.data(), MaxLineBytes + 1);
        if (n <= 0)
            return 0; // the end
        ++m_line;
        const char *p = m_text.data();
        const char *end = p + n;
        // 4096 bytes without a newline count as too long; a shorter read without one is the file's
        // last line.
        if (end[-1] != '\n' && n == MaxLineBytes) {
            m_error = QStringLiteral("line %1 is longer than %2 bytes").arg(m_line).arg(MaxLineBytes);
            return 0;
        }
        while (end > p && (end[-1] == '\n' || end[-1] == '\r'))
            --end;
        if (end == p)
            continue; // a blank line
        const std::optional<CsvValueLine> line = ReadCsvValueLine(QByteArrayView(p, end - p), m_scales);
        if (!line) {
            m_error = QStringLiteral("line %1 is not a packet (time, number and eight values): %2")
                          .arg(m_line)
                          .arg(QString::fromUtf8(p, end - p));
            return 0;
        }
        qint32 samples[PacketGenerator::Channels];
        for (int k = 0; k < PacketGenerator::Channels; ++k)
            samples[k] = SampleOfValue(m_units[k].ToVolts(line->values[size_t(k)]));
        // The counter bytes follow the recorded number, not the line's position, so gaps in the
        // recording show in the stream.
        PacketGenerator::EncodeCountedPacket(line->number, samples, out);
        return PacketGenerator::PacketBytes;
    }
}
