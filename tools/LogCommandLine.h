#pragma once

#include "LogOptions.h"

#include <QString>
#include <QStringList>

// varnel-log's command line. A usage error gives its reason (the program
// prints it and exits with 2); warnings are printed and the run goes on.
struct LogCommandLine {
    LogOptions options;
    QString error;
    QStringList warnings;
};

// arguments without the program's name; hostName fills the default topic.
LogCommandLine ParseLogCommandLine(const QStringList &arguments, const QString &hostName);

// "64M" -> 67108864: bytes, with K, M or G for powers of 1024. -1 when the
// text is not such a size.
qint64 ParseByteSize(const QString &text);
// "30s", "15m", "2h", "1d" (a bare number is seconds) -> nanoseconds; -1
// when the text is not such a duration.
qint64 ParseDuration(const QString &text);

// The warning for a password that would cross the network in the clear
// (plain mqtt:// to a host that is not this machine), or empty.
QString ClearPasswordWarning(const LogOptions &options, const QByteArray &password);

// The --help text.
QString LogUsage();
