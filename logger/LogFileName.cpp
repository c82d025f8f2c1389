#include "LogFileName.h"

QString LogFileStem(const QString &name, QStringView extension)
{
    if (name.size() > extension.size() && name.endsWith(extension))
        return name.chopped(extension.size());
    return name;
}

QString LogFileName(const QString &stem, const QDateTime &start, int n, QStringView extension)
{
    QString name = stem + u'-' + start.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss"));
    if (n > 1)
        name += u'-' + QString::number(n);
    return name + extension.toString();
}
