#pragma once

#include "ChannelUnit.h"
#include "DecodedPacket.h"
#include "ValueTexts.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <span>

// The text of one batch's message. Packet times (the pipeline's timeNs)
// become Unix time by adding unixOffsetNs, one offset for the whole run, so
// they rise as strictly as the packets' own. Values are the shortest text
// that reads back to the same float.

// Each channel in a unit of its own (not the board's volts) is published
// scaled as well, beside its volts: value = gain × volts + offset, the
// shortest text that reads back to the same double. Channels in volts add
// nothing, so such a payload is byte for byte what it always was.

// {"first":N,"time":[s.µµµµµµ,…],"ch1":[…],…,"ch8":[…]}, then for each scaled
// channel K: ,"chK_unit":"N","chK_scaled":[…]
QByteArray JsonBatchPayload(std::span<const DecodedPacket> packets, qint64 unixOffsetNs,
                            const QList<ChannelUnit> &units = {});
// The same from the values' texts made already, one for each packet.
QByteArray JsonBatchPayload(std::span<const DecodedPacket> packets, std::span<const ValueTexts> texts,
                            qint64 unixOffsetNs, const QList<ChannelUnit> &units = {});

// The tags of the line protocol, escaped once for every line.
struct InfluxTags {
    InfluxTags(const QString &host, const QString &device);
    QByteArray text; // ",host=…,device=…"
};

// varnel,host=H,device=D ch1=…,…,ch8=…,packet=Ni <Unix ns>, LF after each line;
// each scaled channel K adds chK_scaled=…,chK_unit="N" before packet.
QByteArray InfluxBatchPayload(std::span<const DecodedPacket> packets, qint64 unixOffsetNs, const InfluxTags &tags,
                              const QList<ChannelUnit> &units = {});
