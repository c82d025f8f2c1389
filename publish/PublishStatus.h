#pragma once

#include "MqttSettings.h"
#include "PublishStats.h"

#include <QByteArray>

// The retained PREFIX/status message: online, the device and its line
// settings, the counts, the queue and each channel's name. JSON.
QByteArray OnlineStatus(const MqttSettings &settings, const LogCounts &counts, const PublishStats &stats);
// The same topic's offline word: the broker's last will, and the last
// message of a clean stop.
QByteArray OfflineStatus(const MqttSettings &settings);
