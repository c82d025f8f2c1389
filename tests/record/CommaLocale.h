#pragma once

// Switches the C library and Qt to German number formats (decimal comma),
// for tests that must not let regional settings into files for programs.
// The C locale comes from the system, or is compiled into dir with
// localedef when the system has none; false when neither works.

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <clocale>
#include <cstdio>
#include <cstdlib>

inline bool UseCommaLocale(const QString &dir)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
        return true;
    const QString target = dir + QStringLiteral("/de_DE.UTF-8");
    if (QProcess::execute(QStringLiteral("localedef"),
                          {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                           QStringLiteral("UTF-8"), target}) > 1) // 1: warnings only
        return false;
    ::setenv("LOCPATH", QFile::encodeName(dir).constData(), 1);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        return false;
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    return probe[1] == ',';
}
