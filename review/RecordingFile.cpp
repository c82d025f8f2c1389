/*
 * Turns a file name into a parsed recording or the facts of a refusal. The shorter overload only
 * supplies the measured memory; the longer one opens the file, checks its kind, weighs its cost,
 * then reads and parses. Each refusal returns early with a reason set, because a result with
 * neither recording nor reason means cancelled.
 */
#include "RecordingFile.h"

#include "LoadRoom.h"
#include "PageArena.h"

#include <new>

RecordingRead ReadRecordingFile(const QString &fileName, PageArena &arena,
                                const std::function<bool(qint64, qint64)> &progress)
{
    return ReadRecordingFile(fileName, arena, AvailableMemory(), progress);
}

RecordingRead ReadRecordingFile(const QString &fileName, PageArena &arena, qint64 availableMemory,
                                const std::function<bool(qint64, qint64)> &progress)
{
    RecordingRead out;
    RecordingFailure &f = out.failure;
    ReadOnlyFile file(fileName);
    if (file.OpenError() != 0) {
        f.reason = RecordingFailure::Reason::CannotOpen;
        f.error = file.OpenError();
        return out;
    }
    if (!file.IsRegular()) {
        f.reason = RecordingFailure::Reason::NotRegular;
        f.kind = file.FileKind();
        return out;
    }

    // Its cost, before anything is read.
    f.size = file.Size();
    f.memoryNeeded = CsvRecordingReader::MemoryNeeded(f.size);
    f.availableMemory = availableMemory;
    f.historyRoom = arena.Room();
    f.historyDir = arena.Dir();
    // A negative limit switches its test off, and a need exactly equal to the limit still passes.
    if ((f.availableMemory >= 0 && f.memoryNeeded > f.availableMemory) ||
        (f.historyRoom >= 0 && f.size > f.historyRoom)) {
        f.reason = RecordingFailure::Reason::TooLarge;
        return out;
    }

    // The reading takes the first half of the progress, the parsing the second.
    const qint64 total = 2 * f.size;
    try {
        QByteArray text;
        const auto end = file.ReadAll(text, [&](qint64 done) { return !progress || progress(done, total); });
        // A fresh result, since out already carries the cost figures.
        if (end == ReadOnlyFile::End::Stopped)
            return {};
        if (end != ReadOnlyFile::End::Whole) {
            f.reason = end == ReadOnlyFile::End::Shrank ? RecordingFailure::Reason::Changed
                                                        : RecordingFailure::Reason::ReadFailed;
            f.error = file.ReadError();
            return out;
        }
        // For a 100-byte file total is 200, so 30 bytes into the parsing the report is 130.
        out.recording = CsvRecordingReader::Read(text, [&](qint64 done) {
            return !progress || progress(f.size + done, total);
        });
        // Drops the cost figures gathered above; without a recording, the reason None left here
        // tells the caller of a cancel.
        f = RecordingFailure{}; // read, or cancelled
    } catch (const ECsvError &e) {
        out.recording.reset();
        f.reason = RecordingFailure::Reason::BadText;
        f.text = e.Message();
    } catch (const std::bad_alloc &) {
        out.recording.reset();
        f.reason = RecordingFailure::Reason::NoMemory;
    }
    return out;
}
