#pragma once

#include "ComDeviceFactory.h"

// The simulated board behind the port name "Demo", for the window to hand to
// its port: it paces at the bit rate the port puts on the line, like a board
// set to match, and goes when the port closes.
class DemoDeviceFactory : public ComDeviceFactory {
public:
    QStringList Names() const override;
    std::unique_ptr<ComDevice> Create(const QString &name) override;
};
