#include "ComLineText.h"

#include "ComDevicePath.h"
#include "DemoDevice.h"
#include "FlowControlSummary.h"
#include "TComPort.h"

QString LineText(qint32 rate, TDataBits dataBits, TParityBits parity, TStopBits stopBits,
                 const TComFlowControl &flow)
{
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

QString PortText(const TComPort &port)
{
    const QString name = port.Port();
    const QString device = name == QLatin1String(DemoPortName) ? QStringLiteral("the simulated board")
                                                                : ComDevicePath(name);
    const QString line = LineText(BaudRateValue(port.BaudRate(), port.CustomBaudRate()), port.DataBits(),
                                  port.Parity().Bits, port.StopBits(), port.FlowControl());
    if (device == name)
        return name + QStringLiteral(", ") + line;
    return QStringLiteral("%1 → %2, %3").arg(name, device, line);
}
