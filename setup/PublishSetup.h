#pragma once

#include "PublishFormat.h"

#include <QString>

// Where the window publishes to, as a setup keeps it: everything "Publish"
// asks for but the password, which is never written anywhere.
struct PublishSetup {
    QString broker;      // mqtt://host[:port] or mqtts://host[:port]
    QString caFile;      // empty: the system's certificate authorities
    QString topicPrefix;
    PublishFormat format = PublishFormat::Json;
    int qos = 1;         // 0 or 1
    QString user;        // empty: none

    bool operator==(const PublishSetup &) const = default;
};
