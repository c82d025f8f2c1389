#pragma once

#include "BrokerUrl.h"
#include "ChannelUnit.h"
#include "PublishFormat.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Everything the publisher needs, as plain values: where the broker is and
// how to prove who we are, what to publish and how, and what the status
// says about the board.
struct MqttSettings {
    BrokerUrl broker;
    QString user;          // empty: none
    QByteArray password;   // read from a file; empty: none
    QString caFile;        // empty: the system's certificate authorities
    QString certFile;      // a client certificate and its key, or empty
    QString keyFile;

    QString topicPrefix;   // PREFIX/packets and PREFIX/status
    int qos = 1;           // 0 or 1
    PublishFormat format = PublishFormat::Json;
    qint64 queueBytes = 64 * 1024 * 1024;
    int keepAliveS = 30;

    // For the influx tags and the status.
    QString host;
    QString device;        // the device path as given
    QString deviceName;    // its topic-safe file name
    QString lineSettings;  // e.g. "115200 8N1, no flow control"
    QStringList channelNames;
    // Each channel's unit, taken when publishing starts (none: volts); a
    // channel not in volts is also published scaled, with its unit.
    QList<ChannelUnit> channelUnits;

    // Added to a packet's time (the pipeline's clock) to give Unix time.
    qint64 unixOffsetNs = 0;
};
