/*
 * Moves setup text between disk and memory, leaving the JSON itself to ReadSetupJson. Reading goes
 * from open to kind, size and contents, and the first check that fails fills the problem and ends
 * the call. Writing first looks at what is already at the path, then saves through a temporary
 * file.
 */
#include "SetupFile.h"

#include "ReadOnlyFile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>

SetupReading ReadSetupFile(const QString &fileName)
{
    SetupReading r;
    SetupProblem &p = r.problem;
    ReadOnlyFile file(fileName);
    if (file.OpenError() != 0) {
        p.reason = SetupProblem::Reason::CannotOpen;
        p.error = file.OpenError();
        return r;
    }
    if (!file.IsRegular()) {
        p.reason = SetupProblem::Reason::NotRegular;
        p.kind = int(file.FileKind());
        return r;
    }
    // Tested before ReadAll, so an oversized file is never loaded; exactly 1048576 bytes still
    // passes.
    if (file.Size() > MaxSetupBytes) {
        p.reason = SetupProblem::Reason::TooLarge;
        p.size = file.Size();
        return r;
    }
    QByteArray json;
    switch (file.ReadAll(json)) {
    case ReadOnlyFile::End::Whole:
        return ReadSetupJson(json);
    case ReadOnlyFile::End::Shrank:
        p.reason = SetupProblem::Reason::Changed;
        return r;
    case ReadOnlyFile::End::Failed:
    case ReadOnlyFile::End::Stopped:
        break;
    }
    p.reason = SetupProblem::Reason::ReadFailed;
    p.error = file.ReadError();
    return r;
}

SetupProblem WriteSetupFile(const QString &fileName, const QByteArray &json)
{
    SetupProblem p;
    struct stat info {};
    // stat follows links, so a link to a folder is refused as a folder. ENOENT goes on, since the
    // file may be new.
    if (::stat(QFile::encodeName(fileName).constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            p.reason = SetupProblem::Reason::NotRegular;
            p.kind = int(ReadOnlyFile::KindOf(info.st_mode));
            return p;
        }
    } else if (errno != ENOENT) {
        p.reason = SetupProblem::Reason::CannotWrite;
        p.error = errno; // ELOOP: a link loop
        return p;
    }
    QSaveFile file(fileName);
    // Where no temporary file can be made, the save fails instead of overwriting the old file in
    // place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
        p.reason = SetupProblem::Reason::CannotWrite;
        p.text = file.errorString();
    }
    return p;
}
