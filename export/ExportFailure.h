#pragma once

#include <QMetaType>
#include <QString>

// Why an export did not end in its file: the facts, for the window to word.
// The partial file is gone in every case.
struct ExportFailure {
    enum class Reason {
        None,
        NoRoom,         // bytesNeeded against bytesFree on the target's disk
        CannotCreate,   // error: the system's text
        CannotWrite,    // error: the system's text (a full disk among them)
        ChannelChanged, // channel (its title) was cleared or removed meanwhile
    };
    Reason reason = Reason::None;
    QString fileName;
    QString error;
    QString channel;
    qint64 bytesNeeded = 0;
    qint64 bytesFree = 0;
};
Q_DECLARE_METATYPE(ExportFailure)
