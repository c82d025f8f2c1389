#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

// How varnel-log names its files: NAME is a stem, and every file carries its
// start time in local time, so a new run never meets an old run's file:
// NAME-YYYY-MM-DDTHH-MM-SS.csv, and NAME-…-2.csv, -3… when that name exists.

// NAME without a trailing extension (".csv", ".bin"; the dot included).
QString LogFileStem(const QString &name, QStringView extension);

// A start time as names carry it, in local time: YYYY-MM-DDTHH-MM-SS.
QString LogFileTime(const QDateTime &start);

// The n-th candidate name (n from 1; 1 has no suffix) for a file started at
// the time LogFileTime gave; extension with its dot.
QString LogFileName(const QString &stem, const QString &time, int n, QStringView extension);
inline QString LogFileName(const QString &stem, const QDateTime &start, int n, QStringView extension)
{
    return LogFileName(stem, LogFileTime(start), n, extension);
}
