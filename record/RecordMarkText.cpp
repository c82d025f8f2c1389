/*
 * Builds the mark from whole seconds, fractions dropped and negative times shown as zero, and a
 * scaled size. Hours are not wrapped at 24.
 */
#include "RecordMarkText.h"

namespace {

QString sizeText(qint64 bytes)
{
    if (bytes < 1000)
        return QStringLiteral("%1 B").arg(bytes);
    static const char *const units[] = {"kB", "MB", "GB", "TB"};
    double v = double(bytes) / 1000.0;
    int u = 0;
    // Rounding to three digits may carry into the next unit (999.9 kB).
    while (u < 3 && v >= 999.5) {
        v /= 1000.0;
        ++u;
    }
    // The limits sit where rounding would add a fourth digit: 9.996 gives "10.0", not "10.00".
    const int decimals = v < 9.995 ? 2 : v < 99.95 ? 1 : 0;
    return QStringLiteral("%1 %2").arg(QString::number(v, 'f', decimals), QLatin1String(units[u]));
}

} // namespace

QString RecordMarkText(qint64 elapsedNs, qint64 fileBytes)
{
    const qint64 seconds = qMax<qint64>(0, elapsedNs) / 1'000'000'000;
    return QStringLiteral("REC %1:%2:%3 %4")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(sizeText(fileBytes));
}
