#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>

// A file opened to be read whole, as the tool reads every file it is given:
// without blocking (opening a FIFO would otherwise wait for a writer, for
// ever) and then looked at with fstat, so only a regular file (or a symlink
// to one) is ever read. The facts are values; the callers word them.
class ReadOnlyFile {
public:
    enum class Kind { Regular, Directory, Fifo, Device, Socket, Other };
    enum class End {
        Whole,   // every byte up to the size seen at open
        Shrank,  // the file ended before that size: it changed while it was read
        Failed,  // a read failed (Error() says why: a file system gone, EIO)
        Stopped, // goOn said no
    };

    // Opens fileName, or name in the folder dirFd.
    explicit ReadOnlyFile(const QString &fileName);
    ReadOnlyFile(int dirFd, const QByteArray &name);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    // The errno of open or fstat; 0 once opened (ELOOP: a symlink loop).
    int OpenError() const { return m_openError; }
    Kind FileKind() const { return m_kind; }
    bool IsRegular() const { return m_openError == 0 && m_kind == Kind::Regular; }
    // The size seen at open; growth after it is never read.
    qint64 Size() const { return m_size; }

    // Reads the file (a regular one) into `text`, in bounded steps, up to
    // Size(). goOn(done) is asked before each step. On any end but Whole,
    // text is left empty.
    End ReadAll(QByteArray &text, const std::function<bool(qint64 done)> &goOn = {});
    // The errno of the read that failed.
    int ReadError() const { return m_readError; }

    // The kind of a file of st_mode `mode`.
    static Kind KindOf(unsigned mode);
    // "a directory", "a FIFO (named pipe)", ...: what a file of that kind is.
    static QString KindName(Kind kind);

private:
    void open(int dirFd, const QByteArray &name);

    int m_fd = -1;
    int m_openError = 0;
    int m_readError = 0;
    Kind m_kind = Kind::Other;
    qint64 m_size = 0;
};
