#pragma once

#include "BrokerUrl.h"
#include "ChannelUnit.h"
#include "ComEnums.h"
#include "PublishFormat.h"
#include "RotationRule.h"

#include <QString>
#include <QStringList>

// What varnel-log was asked to do, as plain values.
enum class LogFlow { None, RtsCts, XonXoff };

struct LogOptions {
    QString device;
    qint32 baud = 115200;
    TDataBits dataBits = TDataBits::dbEight;
    TParityBits parity = TParityBits::prNone;
    TStopBits stopBits = TStopBits::sbOneStopBit;
    LogFlow flow = LogFlow::None;

    // The eight channels' titles and units, for the CSV header and the
    // published values; --channel K=FIELD sets channel K's.
    QStringList titles{"Channel1", "Channel2", "Channel3", "Channel4",
                       "Channel5", "Channel6", "Channel7", "Channel8"};
    QList<ChannelUnit> units = QList<ChannelUnit>(8);

    QString csvName;  // a stem, "-" for standard output; empty: no CSV
    QString rawName;  // a stem; empty: no raw capture
    RotationRule rotation;

    bool mqtt = false;
    BrokerUrl broker;
    QString mqttUser;
    QString passwordFile; // the password itself is read at start, never taken here
    QString caFile;
    QString certFile;
    QString keyFile;
    QString topicPrefix;  // the default varnel/<host>/<device> when not given
    int qos = 1;
    PublishFormat format = PublishFormat::Json;
    qint64 queueBytes = 64 * 1024 * 1024;

    qint64 durationNs = 0; // 0: until stopped
    quint64 count = 0;     // 0: no limit
    bool quiet = false;
    bool noReconnect = false;
    bool help = false;
    bool version = false;
};

// The line settings as the status and the messages show them:
// "115200 8N1, no flow control".
QString LineSettingsText(const LogOptions &options);
