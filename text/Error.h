#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Every failure the user can see is an exception carrying its message. Handlers
// never catch these themselves; the window's handler guard shows them.
class VarnelError : public std::exception {
public:
    explicit VarnelError(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString &Message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    // What the user needs beyond the message to act on it: the device path
    // and the system's own error text, the settings refused, the file. The
    // error box shows it in its detail area; the message stays as it is.
    const QString &Details() const noexcept { return m_details; }
    void SetDetails(QString details) { m_details = std::move(details); }

private:
    QString m_message;
    QByteArray m_utf8;
    QString m_details;
};

// A text that is not a number of the expected kind.
class EConvertError : public VarnelError {
public:
    using VarnelError::VarnelError;
};
