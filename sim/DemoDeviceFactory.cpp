/*
 * Serves one name: Create returns the device already started, so its path can be opened, or
 * nullptr otherwise.
 */
#include "DemoDeviceFactory.h"

#include "DemoDevice.h"

QStringList DemoDeviceFactory::Names() const
{
    return {QLatin1String(DemoPortName)};
}

std::unique_ptr<ComDevice> DemoDeviceFactory::Create(const QString &name)
{
    if (name != QLatin1String(DemoPortName))
        return nullptr;
    auto demo = std::make_unique<DemoDevice>();
    demo->Start();
    return demo;
}
