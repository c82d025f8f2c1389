#include "ReplaySource.h"

#include "Error.h"
#include "PacketGenerator.h"
#include "SampleScale.h"

#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr char CsvStart[] = "time_s,packet,";
constexpr qint64 MaxLineBytes = 4096;

} // namespace

ReplaySource::ReplaySource(const QString &fileName) : m_file(fileName), m_text(MaxLineBytes + 1)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw VarnelError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QFileInfo(fileName).absoluteFilePath(), m_file.errorString()));
    m_csv = m_file.peek(sizeof CsvStart - 1) == QByteArray(CsvStart);
    if (m_csv)
        m_file.readLine(m_text.data(), MaxLineBytes + 1); // the header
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
        if (end[-1] != '\n' && n == MaxLineBytes) {
            m_error = QStringLiteral("line %1 is longer than %2 bytes").arg(m_line).arg(MaxLineBytes);
            return 0;
        }
        while (end > p && (end[-1] == '\n' || end[-1] == '\r'))
            --end;
        if (end == p)
            continue; // a blank line
        // time_s, packet, then the eight values.
        double time = 0;
        quint64 number = 0;
        float values[PacketGenerator::Channels];
        bool ok = true;
        auto field = [&](auto &value) {
            if (!ok)
                return;
            const char *comma = std::find(p, end, ',');
            const auto [ptr, ec] = std::from_chars(p, comma, value);
            ok = ec == std::errc() && ptr == comma;
            p = comma == end ? end : comma + 1;
            if constexpr (std::is_floating_point_v<std::remove_reference_t<decltype(value)>>)
                ok = ok && std::isfinite(value);
        };
        const char *const line = p;
        field(time);
        field(number);
        for (float &v : values)
            field(v);
        if (!ok || p != end || end[-1] == ',') {
            m_error = QStringLiteral("line %1 is not a packet (time, number and eight values): %2")
                          .arg(m_line)
                          .arg(QString::fromUtf8(line, end - line));
            return 0;
        }
        qint32 samples[PacketGenerator::Channels];
        for (int k = 0; k < PacketGenerator::Channels; ++k)
            samples[k] = SampleOfValue(values[k]);
        PacketGenerator::EncodeCountedPacket(number, samples, out);
        return PacketGenerator::PacketBytes;
    }
}
