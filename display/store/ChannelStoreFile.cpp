#include "ChannelStoreFile.h"

#include "ChannelPoints.h"
#include "ChannelStoreText.h"
#include "StoreFileError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString fileMessage(const char *what, const QString &fileName, const QString &reason)
{
    return QStringLiteral("%1 \"%2\". %3")
        .arg(QLatin1String(what), QFileInfo(fileName).absoluteFilePath(), ShortSystemError(reason));
}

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

// QSaveFile refuses a directory or a read-only file with texts of its own;
// the message quotes the system's description instead.
void checkReplaceable(const QString &fileName)
{
    const QByteArray native = QFile::encodeName(fileName);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode))
        throw EFCreateError(fileMessage("Cannot create file", fileName, systemError(EISDIR)));
    if (::access(native.constData(), W_OK) != 0)
        throw EFCreateError(fileMessage("Cannot create file", fileName, systemError(errno)));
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

void SaveChannelFile(const ChannelPoints &points, const QString &fileName, char decimal)
{
    checkReplaceable(fileName);
    const QByteArray text = ChannelStoreText(points, decimal);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(fileMessage("Cannot create file", fileName, file.errorString()));
    // QSaveFile::commit can report success after a buffered write failed, so
    // the count and the flush are checked here and any failure cancels.
    errno = 0;
    if (file.write(text) != text.size() || !file.flush()) {
        // Qt's own text for a failed flush is "Unknown error"; the system's is the cause.
        const QString reason = errno != 0 ? systemError(errno) : file.errorString();
        file.cancelWriting(); // the temporary file goes with `file`
        throwStreamError<EWriteError>("Stream write error", fileName, reason);
    }
    if (!file.commit())
        throwStreamError<EWriteError>("Stream write error", fileName, file.errorString());
}

void LoadChannelFile(ChannelPoints &points, const QString &fileName, bool clearFirst, char decimal)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(fileMessage("Cannot open file", fileName, file.errorString()));
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throwStreamError<EReadError>("Stream read error", fileName, file.errorString());
    file.close();

    if (clearFirst)
        points.Clear();
    ReadChannelStoreText(text, points, decimal);
}
