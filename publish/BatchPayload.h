#pragma once

#include "DecodedPacket.h"
#include "ValueTexts.h"

#include <QByteArray>
#include <QString>
#include <span>

// The text of one batch's message. Packet times (the pipeline's timeNs)
// become Unix time by adding unixOffsetNs, one offset for the whole run, so
// they rise as strictly as the packets' own. Values are the shortest text
// that reads back to the same float.

// {"first":N,"time":[s.µµµµµµ,…],"ch1":[…],…,"ch8":[…]}
QByteArray JsonBatchPayload(std::span<const DecodedPacket> packets, qint64 unixOffsetNs);
// The same from the values' texts made already, one for each packet.
QByteArray JsonBatchPayload(std::span<const DecodedPacket> packets, std::span<const ValueTexts> texts,
                            qint64 unixOffsetNs);

// The tags of the line protocol, escaped once for every line.
struct InfluxTags {
    InfluxTags(const QString &host, const QString &device);
    QByteArray text; // ",host=…,device=…"
};

// varnel,host=H,device=D ch1=…,…,ch8=…,packet=Ni <Unix ns>, LF after each line.
QByteArray InfluxBatchPayload(std::span<const DecodedPacket> packets, qint64 unixOffsetNs, const InfluxTags &tags);
