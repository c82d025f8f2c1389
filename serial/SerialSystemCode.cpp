#include "SerialSystemCode.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <poll.h>
#include <unistd.h>
#endif

using Kind = QSerialPort::SerialPortError;

#ifdef Q_OS_WIN

int LastSystemCode() { return int(GetLastError()); }
// Windows sets the last error for the failed call itself.
int TransferFailureCode(qintptr) { return int(GetLastError()); }
void ClearSystemCode() { SetLastError(0); }
int BadHandleSystemCode() { return ERROR_INVALID_HANDLE; }
int TimedOutSystemCode() { return ERROR_TIMEOUT; }
int InvalidSystemCode() { return ERROR_INVALID_PARAMETER; }

namespace {

Kind kindOf(int code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return Kind::DeviceNotFoundError;
    case ERROR_ACCESS_DENIED: return Kind::PermissionError;
    case ERROR_INVALID_HANDLE:
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_REMOVED: return Kind::ResourceError;
    case ERROR_NOT_SUPPORTED: return Kind::UnsupportedOperationError;
    case ERROR_INVALID_PARAMETER: return Kind::UnsupportedOperationError;
    case ERROR_TIMEOUT: return Kind::TimeoutError;
    default: return Kind::UnknownError;
    }
}

int nearest(Kind kind)
{
    switch (kind) {
    case Kind::DeviceNotFoundError: return ERROR_FILE_NOT_FOUND;
    case Kind::PermissionError:
    case Kind::OpenError: return ERROR_ACCESS_DENIED;
    case Kind::UnsupportedOperationError: return ERROR_INVALID_PARAMETER;
    case Kind::TimeoutError: return ERROR_TIMEOUT;
    case Kind::NotOpenError: return ERROR_INVALID_HANDLE;
    default: return ERROR_GEN_FAILURE;
    }
}

} // namespace

#else

int LastSystemCode() { return errno; }
void ClearSystemCode() { errno = 0; }

int TransferFailureCode(qintptr handle)
{
    if (handle < 0)
        return 0;
    pollfd line{int(handle), POLLIN, 0};
    if (::poll(&line, 1, 0) < 0)
        return errno;
    if (line.revents & POLLNVAL)
        return EBADF;
    if (!(line.revents & (POLLHUP | POLLERR)))
        return 0;
    // A read of nothing takes no data but reports a failing line; a hung-up
    // line reads as its end, which is an input/output failure to the user.
    char none;
    if (::read(int(handle), &none, 0) < 0)
        return errno;
    return EIO;
}
int BadHandleSystemCode() { return EBADF; }
int TimedOutSystemCode() { return ETIMEDOUT; }
int InvalidSystemCode() { return EINVAL; }

namespace {

// How QSerialPort files errno values on Unix.
Kind kindOf(int code)
{
    switch (code) {
    case ENODEV:
    case ENOENT: return Kind::DeviceNotFoundError;
    case EACCES:
    case EPERM:
    case EBUSY: return Kind::PermissionError;
    case EAGAIN:
    case EIO:
    case EBADF:
    case ENXIO: return Kind::ResourceError;
    case EINVAL:
    case ENOTTY: return Kind::UnsupportedOperationError;
    default: return Kind::UnknownError;
    }
}

int nearest(Kind kind)
{
    switch (kind) {
    case Kind::DeviceNotFoundError: return ENOENT;
    // Qt's own refusal is its lock file: another program holds the device.
    case Kind::PermissionError:
    case Kind::OpenError: return EBUSY;
    case Kind::UnsupportedOperationError: return EINVAL;
    case Kind::TimeoutError: return ETIMEDOUT;
    case Kind::NotOpenError: return EBADF;
    default: return EIO;
    }
}

} // namespace

#endif

int SerialSystemCode(Kind kind, int recordedCode)
{
    // Qt 6.4 signals a hang-up as a read error with no call failing (the read
    // found the end), so errno is stale there: for reads and writes only an
    // input/output code is taken.
    const bool transfer = kind == Kind::ReadError || kind == Kind::WriteError;
    const Kind expected = transfer ? Kind::ResourceError : kind;
    if (recordedCode > 0 && kindOf(recordedCode) == expected)
        return recordedCode;
    return nearest(kind);
}
