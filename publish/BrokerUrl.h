#pragma once

#include <QString>

// A broker's address as varnel-log takes it: mqtt://host[:port] or
// mqtts://host[:port] (TLS), an IPv6 address in brackets.
struct BrokerUrl {
    bool tls = false;
    QString host;
    int port = 0;

    // The address as the user gave it, for messages: mqtts://host:port.
    QString Text() const;
    // Whether the host is this machine (localhost, 127.0.0.0/8, ::1), where
    // a password in the clear never leaves it.
    bool IsLoopback() const;
};

// Reads text into url; on failure returns why (empty on success).
QString ParseBrokerUrl(const QString &text, BrokerUrl &url);
