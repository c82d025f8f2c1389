#pragma once

#include <QString>

// What a recording's path names. A recording writes a regular file (made if
// it is missing) or a FIFO that a program reads; anything else is refused
// before a byte is written, and opening never waits.
enum class RecordTargetKind {
    Regular,
    Fifo,
    FifoWithoutReader, // a FIFO that no program has open for reading
    Folder,
    Device,            // a character or block device
    Socket,
    SymlinkLoop,
};

// Thrown by Recorder::Start for a path it does not write; the caller words it.
struct RecordTargetRefused {
    QString fileName; // absolute
    RecordTargetKind kind;
};
