#pragma once

#include <QString>

// The topics a board publishes under: PREFIX/packets and PREFIX/status.

// The device's file name with every character outside [A-Za-z0-9._-]
// replaced by "_": /dev/serial/by-id/usb-FTDI_x-if00 -> usb-FTDI_x-if00.
QString DeviceTopicName(const QString &device);

// varnel/<host>/<device>, the host made safe the same way.
QString DefaultTopicPrefix(const QString &hostName, const QString &device);

// Why prefix cannot name topics to publish to ("+", "#", NUL, empty), or
// empty when it can.
QString TopicPrefixProblem(const QString &prefix);
