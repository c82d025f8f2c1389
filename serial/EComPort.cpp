/*
 * Composes the message of a port error once, at construction, from the text of its code and the
 * system's error number. The base class receives the finished text, while both codes stay
 * available to callers.
 */
#include "EComPort.h"

namespace {

QString composeMessage(ComErrorCode code, int systemCode)
{
    QString text = EComPort::CodeText(code);
    // Only -1 means no system code; 0 is still appended, as " (win error code: 0)".
    if (systemCode != -1)
        text += QStringLiteral(" (win error code: %1)").arg(systemCode);
    return text;
}

} // namespace

EComPort::EComPort(ComErrorCode code, int systemCode)
    : VarnelError(composeMessage(code, systemCode)), m_code(code), m_systemCode(systemCode)
{
}

QString EComPort::CodeText(ComErrorCode code)
{
    // Without a default label, compilers can warn when a new code has no text here.
    switch (code) {
    case ComErrorCode::OpenPort: return QStringLiteral("Unable to open com port");
    case ComErrorCode::WriteFile: return QStringLiteral("WriteFile function failed");
    case ComErrorCode::ReadFile: return QStringLiteral("ReadFile function failed");
    case ComErrorCode::PurgeComm: return QStringLiteral("PurgeComm function failed");
    case ComErrorCode::SetState: return QStringLiteral("SetCommState function failed");
    case ComErrorCode::SetTimeouts: return QStringLiteral("SetCommTimeouts failed");
    case ComErrorCode::SetupComm: return QStringLiteral("SetupComm function failed");
    case ComErrorCode::ClearComm: return QStringLiteral("ClearCommError function failed");
    case ComErrorCode::ModemStatus: return QStringLiteral("GetCommModemStatus function failed");
    case ComErrorCode::Registry: return QStringLiteral("Registry error");
    }
    // Reached only by a value cast from an integer that is no enumerator; the text is then a null
    // string.
    return {};
}
