/*
 * Compares a need in bytes with the available memory and words the shortfall, as text or as an
 * exception.
 */
#include "MemoryCheck.h"

#include "Error.h"
#include "LoadRoom.h"

#include <QLocale>

QString MemoryShortfall(qint64 bytesNeeded, const QString &what)
{
    const qint64 available = AvailableMemory();
    // A negative figure is taken as unknown and refuses nothing; a need exactly equal to what is
    // available fits.
    if (available < 0 || bytesNeeded <= available)
        return {};
    const QLocale c = QLocale::c();
    return QStringLiteral("Not enough memory for %1: it needs %2 and %3 are available")
        .arg(what, c.formattedDataSize(bytesNeeded), c.formattedDataSize(available));
}

void RequireMemory(qint64 bytesNeeded, const QString &what)
{
    const QString shortfall = MemoryShortfall(bytesNeeded, what);
    if (!shortfall.isEmpty())
        throw VarnelError(shortfall);
}
