/*
 * Words the serial line settings for people to read. Each table is indexed by its enum's value, so
 * its entries must stay in the enumerators' order.
 */
#include "LogOptions.h"

QString LineSettingsText(const LogOptions &o)
{
    static const char parity[] = {'N', 'O', 'E', 'M', 'S'};
    static const char *const stop[] = {"1", "1.5", "2"};
    static const char *const flow[] = {"no flow control", "RTS/CTS", "XON/XOFF"};
    return QStringLiteral("%1 %2%3%4, %5")
        .arg(o.baud)
        .arg(DataBitsValue(o.dataBits))
        .arg(QLatin1Char(parity[int(o.parity)]))
        .arg(QLatin1String(stop[int(o.stopBits)]))
        .arg(QLatin1String(flow[int(o.flow)]));
}
