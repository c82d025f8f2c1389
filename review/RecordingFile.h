#pragma once

#include "CsvRecording.h"
#include "ReadOnlyFile.h"

#include <QMetaType>
#include <QString>
#include <functional>
#include <optional>

class PageArena;

// Why a recording file was not opened: the facts, for the window to word.
struct RecordingFailure {
    enum class Reason {
        None,
        CannotOpen, // open or fstat failed: error
        NotRegular, // kind
        TooLarge,   // size against memoryNeeded / availableMemory, historyRoom
        ReadFailed, // a read failed (a file system gone): error
        Changed,    // it shrank while it was read
        BadText,    // the reader refused it: text
        NoMemory,   // an allocation failed
    };
    Reason reason = Reason::None;
    int error = 0;
    ReadOnlyFile::Kind kind = ReadOnlyFile::Kind::Other;
    qint64 size = 0;
    qint64 memoryNeeded = 0;
    qint64 availableMemory = -1; // -1: unknown
    qint64 historyRoom = -1;     // -1: not bounded by a disk
    QString historyDir;
    QString text;
};

// A recording read from a file, or why it is not; neither when cancelled.
struct RecordingRead {
    std::optional<CsvRecording> recording;
    RecordingFailure failure;
};

// Reads the recording in fileName into the history of `arena`. Only a
// regular file (or a symlink to one) is read, opened without blocking; its
// cost is checked before anything is read: the text and its buffers against
// the memory available, the file's size against the room the history has
// left. The file is read with ordinary reads up to the size seen at open (a
// file growing meanwhile is read that far; one that shrinks is refused), and
// nothing half read is returned. progress(done, total) is asked on and on;
// returning false cancels.
RecordingRead ReadRecordingFile(const QString &fileName, PageArena &arena,
                                const std::function<bool(qint64 done, qint64 total)> &progress = {});
// The same against a given amount of available memory (-1: unknown).
RecordingRead ReadRecordingFile(const QString &fileName, PageArena &arena, qint64 availableMemory,
                                const std::function<bool(qint64 done, qint64 total)> &progress = {});
Q_DECLARE_METATYPE(RecordingFailure)
