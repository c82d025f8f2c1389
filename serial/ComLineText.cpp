/*
 * Builds the texts that describe a port to the user. PortText joins the other two: DeviceText
 * resolves the name and LineText formats the rate, framing and flow control. They only read
 * settings and the file system; nothing is opened.
 */
#include "ComLineText.h"

#include "ComDevicePath.h"
#include "FlowControlSummary.h"
#include "TComPort.h"

#include <QFileInfo>

QString LineText(qint32 rate, TDataBits dataBits, TParityBits parity, TStopBits stopBits,
                 const TComFlowControl &flow)
{
    // The parity shows as the first letter of its text, so the five parity texts must keep
    // distinct initials: N, O, E, M, S.
    QString text = QStringLiteral("%1 %2%3%4")
                       .arg(rate)
                       .arg(DataBitsValue(dataBits))
                       .arg(ParityTexts().at(int(parity)).at(0))
                       .arg(StopBitsTexts().at(int(stopBits)));
    const TFlowControl summary = FlowControlOf(flow);
    if (summary != TFlowControl::fcNone)
        text += QStringLiteral(", flow control ") + FlowControlTexts().at(int(summary));
    return text;
}

QString DeviceText(const QString &port, const QStringList &builtIn)
{
    if (builtIn.contains(port))
        return QStringLiteral("built-in device");
    QString device = ComDevicePath(port);
    // A published port is a link: name the device behind it as well.
    const QString target = QFileInfo(device).canonicalFilePath();
    // canonicalFilePath() is empty when the path does not exist, so a missing device is shown by
    // its plain path.
    if (!target.isEmpty() && target != device)
        device += QStringLiteral(" → ") + target;
    return device;
}

QString PortText(const TComPort &port)
{
    const QString name = port.Port();
    const QString device =
        DeviceText(name, port.DeviceFactory() ? port.DeviceFactory()->Names() : QStringList());
    const QString line = LineText(BaudRateValue(port.BaudRate(), port.CustomBaudRate()), port.DataBits(),
                                  port.Parity().Bits, port.StopBits(), port.FlowControl());
    // Without this case a name equal to its path would be shown twice, on both sides of the arrow.
    if (ComDevicePath(name) == name) // a device path stands for itself
        return device + QStringLiteral(", ") + line;
    return QStringLiteral("%1 → %2, %3").arg(name, device, line);
}
