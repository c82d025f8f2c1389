#pragma once

#include <QString>
#include <QStringList>
#include <memory>

// A device that stands behind a port name without a device file of that name
// (a simulated board, for one). It runs from its creation until the port that
// asked for it closes.
class ComDevice {
public:
    virtual ~ComDevice() = default;
    // The device path the port opens in the name's place.
    virtual QString Path() const = 0;
};

// Where a port gets the devices behind the names it does not open as device
// paths. The port asks on every open; its owner hands it the factory, so the
// port library knows nothing of what the devices are.
class ComDeviceFactory {
public:
    virtual ~ComDeviceFactory() = default;
    // The port names it serves, as a port list shows them.
    virtual QStringList Names() const = 0;
    // A running device for name, or nullptr when name is not one of its own.
    // Throws EComPort when the device cannot be started.
    virtual std::unique_ptr<ComDevice> Create(const QString &name) = 0;
};
