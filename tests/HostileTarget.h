#pragma once

#include <QFile>
#include <QString>
#include <sys/stat.h>
#include <unistd.h>

// The targets that are no ordinary file and need nothing but a name, shared
// by the tables of every file path: "zero" (a symlink to /dev/zero), "folder"
// and "loop" (a symlink loop through a second link beside it).
inline bool IsHostileTarget(const QString &kind)
{
    return kind == u"zero" || kind == u"folder" || kind == u"loop";
}

// Makes one of them at path; false if it could not be made.
inline bool MakeHostileTarget(const QString &kind, const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    if (kind == u"zero")
        return ::symlink("/dev/zero", p.constData()) == 0;
    if (kind == u"folder")
        return ::mkdir(p.constData(), 0700) == 0;
    if (kind == u"loop") {
        const QByteArray other = p + ".loop";
        return ::symlink(other.constData(), p.constData()) == 0 && ::symlink(p.constData(), other.constData()) == 0;
    }
    return false;
}
