/*
 * Replaces and reads store files by way of an open folder descriptor. A save goes through
 * WriteStoreFile to writeIn, which follows links, has the producer write a temporary file beside
 * the target, syncs it and renames it over the old one. A load takes the whole text through
 * ReadStoreFile before the channel is touched. Failures leave as exceptions that carry the
 * system's reason, so errno has to be read before another call can change it.
 */
#include "ChannelStoreFile.h"

#include "ChannelPoints.h"
#include "ChannelStoreText.h"
#include "LoadRoom.h"
#include "PageArena.h"
#include "ReadOnlyFile.h"
#include "StoreFileError.h"
#include "StoreFolder.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads and writes go in steps of this size, so progress moves and no single
// call is unbounded.
constexpr qint64 Step = 1 << 20;

// The stream errors' messages name neither the file nor the cause; the error
// box shows both in its details.
template <typename E>
[[noreturn]] void throwStreamError(const char *message, const QString &fileName, const QString &reason)
{
    E error{QString::fromLatin1(message)};
    error.SetDetails(QFileInfo(fileName).absoluteFilePath() + QStringLiteral(": ") + ShortSystemError(reason));
    throw error;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Owns one file descriptor and closes it at the end of the scope, also when an exception passes. A
// negative descriptor from a failed open may be held; the caller tests Fd(). Copying is deleted
// because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

QString notRegular(ReadOnlyFile::Kind kind)
{
    return QStringLiteral("It is %1, not a regular file").arg(ReadOnlyFile::KindName(kind));
}


// For "Channel1.cfg" in process 1234 the first call gives ".Channel1.cfg.1234.0", the next one
// ends in ".1". The process id keeps two running programs apart, the atomic counter two calls
// within one.
QByteArray uniqueName(const QByteArray &name)
{
    static std::atomic<unsigned> counter{0};
    return '.' + name + '.' + QByteArray::number(::getpid()) + '.' + QByteArray::number(counter++);
}

// Writes text as `name` in the folder `dirFd`; fileName is what messages quote.
void writeIn(int dirFd, const QByteArray &name, const QString &fileName, const StoreTextProducer &produce,
             int depth)
{
    struct stat info {};
    // Looks at the name itself, not at what a link leads to. If nothing is there, the checks are
    // skipped and a new file is made.
    if (::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode)) {
            // The user's own link in the user's own folder: replace the file
            // it leads to, in the folder that file lies in.
            if (depth >= 8)
                throw EFCreateError(StoreFileMessage("Cannot create file", fileName, systemError(ELOOP)));
            QByteArray target(4096, '\0');
            const ssize_t n = ::readlinkat(dirFd, name.constData(), target.data(), size_t(target.size()));
            if (n < 0)
                throw EFCreateError(StoreFileMessage("Cannot create file", fileName, systemError(errno)));
            // readlinkat adds no zero byte; its result is the length of the target.
            target.truncate(n);
            const qsizetype slash = target.lastIndexOf('/');
            const QByteArray targetName = target.mid(slash + 1);
            // "a.cfg" gives the folder ".", "/a.cfg" gives "/", "../data/a.cfg" gives "../data". A
            // relative folder is opened from dirFd, where the link lies.
            const QByteArray targetDir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
            const Descriptor folder(::openat(dirFd, targetDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (folder.Fd() < 0)
                throw EFCreateError(StoreFileMessage("Cannot create file", fileName, systemError(errno)));
            // The target may be a link again. Depths 0 to 7 are followed; a link met at depth 8
            // fails with ELOOP, which ends a circle of links.
            writeIn(folder.Fd(), targetName, fileName, produce, depth + 1);
            return;
        }
        if (S_ISDIR(info.st_mode))
            throw EFCreateError(StoreFileMessage("Cannot create file", fileName, systemError(EISDIR)));
        // A device or a FIFO is not replaced by a file of points.
        if (!S_ISREG(info.st_mode))
            throw EFCreateError(StoreFileMessage("Cannot create file", fileName, notRegular(ReadOnlyFile::KindOf(info.st_mode))));
        // Renaming over a file needs write permission on the folder, not on the file, so without
        // this test a read-only file would be replaced.
        if (::faccessat(dirFd, name.constData(), W_OK, AT_EACCESS) != 0)
            throw EFCreateError(StoreFileMessage("Cannot create file", fileName, systemError(errno)));
    }

    QByteArray temporary;
    int fd = -1;
    // O_EXCL refuses a name that exists, such as one left by an earlier run; each retry draws a
    // new counter value.
    do {
        temporary = uniqueName(name);
        fd = ::openat(dirFd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EEXIST);
    if (fd < 0)
        throw EFCreateError(StoreFileMessage("Cannot create file", fileName, systemError(errno)));
    const Descriptor file(fd);
    auto fail = [&] {
        // Saved first, since unlinkat may overwrite errno.
        const int code = errno;
        ::unlinkat(dirFd, temporary.constData(), 0);
        throwStreamError<EWriteError>("Stream write error", fileName, systemError(code));
    };
    try {
        produce([&](QByteArrayView text) {
            qint64 done = 0;
            // write may take fewer bytes than offered, so the loop goes on from what was taken; a
            // call interrupted by a signal is repeated.
            while (done < text.size()) {
                const ssize_t n = ::write(fd, text.data() + done, size_t(std::min(Step, text.size() - done)));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    fail();
                done += n;
            }
        });
    } catch (const EWriteError &) {
        // fail() has removed the temporary file before throwing this.
        throw;
    } catch (...) {
        ::unlinkat(dirFd, temporary.constData(), 0);
        throw;
    }
    // The sync comes before the rename, so the name does not pass to data that has not reached the
    // disk. Both names lie in one folder, where rename replaces the old file in a single step.
    if (::fsync(fd) != 0 || ::renameat(dirFd, temporary.constData(), dirFd, name.constData()) != 0)
        fail();
}

} // namespace

QString ShortSystemError(const QString &description)
{
    qsizetype n = description.size();
    while (n > 0) {
        const QChar c = description[n - 1];
        if (c != u' ' && c != u'.' && c != u'\r' && c != u'\n')
            break;
        --n;
    }
    return description.left(n);
}

QString StoreFileMessage(const char *what, const QString &fileName, const QString &reason)
{
    // The three-argument arg() fills all places in one pass, so a "%1" within a file name stays as
    // it is.
    return QStringLiteral("%1 \"%2\". %3")
        .arg(QLatin1String(what), QFileInfo(fileName).absoluteFilePath(), ShortSystemError(reason));
}

void WriteStoreFile(const QString &fileName, const StoreTextProducer &produce)
{
    const QFileInfo where(fileName);
    const StoreFolder folder(where.absolutePath());
    if (!folder.Refusal().isEmpty())
        throw EFCreateError(StoreFileMessage("Cannot create file", fileName, folder.Refusal()));
    writeIn(folder.Fd(), QFile::encodeName(where.fileName()), fileName, produce, 0);
}

void WriteStoreFile(const QString &fileName, QByteArrayView text, const StoreProgress &progress)
{
    WriteStoreFile(fileName, [&](const std::function<void(QByteArrayView)> &sink) {
        // progress is called before each piece with the bytes already handed on: a text of
        // 2,621,440 bytes reports 0, 1,048,576 and 2,097,152. An empty text reports nothing and
        // still leaves an empty file. If progress throws, the save is given up and the old file
        // stays.
        for (qint64 done = 0; done < text.size(); done += Step) {
            if (progress)
                progress(done, text.size());
            sink(text.sliced(done, std::min(Step, text.size() - done)));
        }
    });
}

QByteArray ReadStoreFile(const QString &fileName, const StoreProgress &progress)
{
    const QFileInfo where(fileName);
    const StoreFolder folder(where.absolutePath());
    if (!folder.Refusal().isEmpty())
        throw EFOpenError(StoreFileMessage("Cannot open file", fileName, folder.Refusal()));
    ReadOnlyFile file(folder.Fd(), QFile::encodeName(where.fileName()));
    if (file.OpenError() != 0)
        throw EFOpenError(StoreFileMessage("Cannot open file", fileName, systemError(file.OpenError())));
    if (!file.IsRegular())
        throw EFOpenError(StoreFileMessage("Cannot open file", fileName, notRegular(file.FileKind())));
    // Tested before ReadAll, so an oversized file is refused before its bytes are read into
    // memory.
    if (const QString refusal = LoadRoomRefusal(file.Size(), PageArena::Default()); !refusal.isEmpty())
        throw EFOpenError(StoreFileMessage("Cannot open file", fileName, refusal));

    // What the file held when it was opened; a file growing meanwhile is read
    // up to that size, and one that shrinks is not loaded in part.
    QByteArray text;
    const auto end = file.ReadAll(text, [&](qint64 done) {
        if (progress)
            progress(done, file.Size());
        return true;
    });
    if (end == ReadOnlyFile::End::Failed)
        throwStreamError<EReadError>("Stream read error", fileName, systemError(file.ReadError()));
    if (end == ReadOnlyFile::End::Shrank)
        throwStreamError<EReadError>("Stream read error", fileName, QStringLiteral("The file changed while it was read"));
    return text;
}

void SaveChannelFile(const ChannelPoints &points, const QString &fileName, char decimal,
                     const StoreProgress &progress)
{
    WriteStoreFile(fileName, [&](const std::function<void(QByteArrayView)> &sink) {
        WriteChannelStoreText(points, decimal, sink, progress);
    });
}

void LoadChannelFile(ChannelPoints &points, const QString &fileName, bool clearFirst, char decimal)
{
    // Read in full before Clear(), so a file that cannot be read leaves the old points in place. A
    // bad number is found only later, in ReadChannelStoreText: by then a cleared channel has lost
    // its old points and keeps those of the lines before the error.
    const QByteArray text = ReadStoreFile(fileName);
    if (clearFirst)
        points.Clear();
    ReadChannelStoreText(text, points, decimal);
}
