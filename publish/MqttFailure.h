#pragma once

#include <QMetaType>
#include <QString>

// Why the publisher cannot reach or use the broker, as facts for the
// program to word.
struct MqttFailure {
    enum class Kind {
        Unreachable,  // no connection (the broker away, refused, no route); retried
        Tls,          // the handshake failed: certificate, host name, key; final
        Refused,      // the broker refused our name or password; final
        Lost,         // an open connection ended; retried
    };
    Kind kind = Kind::Unreachable;
    QString broker;   // mqtt[s]://host:port
    QString detail;   // the library's or the system's own words
    int code = 0;     // the CONNACK code for Refused, errno where one applies
};
Q_DECLARE_METATYPE(MqttFailure)
