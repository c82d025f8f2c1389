/*
 * Builds the two JSON texts of a device's status topic. Both carry "online" and "device", so a
 * reader can test "online" first and expect the other keys only when it is true. No state is kept:
 * each call formats the values it is handed.
 */
#include "PublishStatus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QByteArray OnlineStatus(const MqttSettings &settings, const LogCounts &counts, const PublishStats &stats)
{
    QJsonArray channels;
    // channelNames sets how many channels are listed. channelUnits may be shorter: with 8 names
    // and 2 units, channels 2 to 7 get a name alone, as does a channel in volts.
    for (qsizetype k = 0; k < settings.channelNames.size(); ++k) {
        QJsonObject channel{{"name", settings.channelNames[k]}};
        // A channel's unit where it is not the board's volts.
        if (k < settings.channelUnits.size() && !settings.channelUnits[k].IsVolts()) {
            const ChannelUnit &u = settings.channelUnits[k];
            channel.insert("unit", u.symbol);
            channel.insert("gain", u.gain);
            channel.insert("offset", u.offset);
        }
        channels.append(channel);
    }
    // QJsonValue has no constructor for quint64, so the unsigned counters are cast to qint64.
    const QJsonObject status{
        {"online", true},
        {"device", settings.device},
        {"settings", settings.lineSettings},
        {"format", settings.format == PublishFormat::Json ? "json" : "influx"},
        {"qos", settings.qos},
        {"counts", QJsonObject{{"packets", qint64(counts.packets)},
                               {"discards", qint64(counts.discards)},
                               {"bytes", qint64(counts.bytes)}}},
        {"queue", QJsonObject{{"bytes", stats.queuedBytes},
                              {"batches", stats.queuedBatches},
                              {"limit", settings.queueBytes},
                              {"published", qint64(stats.publishedBatches)},
                              {"dropped_batches", qint64(stats.droppedBatches)},
                              {"dropped_packets", qint64(stats.droppedPackets)}}},
        {"channels", channels},
    };
    return QJsonDocument(status).toJson(QJsonDocument::Compact);
}

QByteArray OfflineStatus(const MqttSettings &settings)
{
    return QJsonDocument(QJsonObject{{"online", false}, {"device", settings.device}})
        .toJson(QJsonDocument::Compact);
}
