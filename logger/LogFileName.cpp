/*
 * Builds file names from a stem, a start time, a counter and an extension.
 */
#include "LogFileName.h"

QString LogFileStem(const QString &name, QStringView extension)
{
    // A name that is nothing but the extension stays whole, so chopping never leaves an empty
    // stem.
    if (name.size() > extension.size() && name.endsWith(extension))
        return name.chopped(extension.size());
    return name;
}

QString LogFileTime(const QDateTime &start)
{
    return start.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss"));
}

QString LogFileName(const QString &stem, const QString &time, int n, QStringView extension)
{
    QString name = stem + u'-' + time;
    if (n > 1)
        name += u'-' + QString::number(n);
    return name + extension.toString();
}
