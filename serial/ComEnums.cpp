/*
 * Pairs port enumerations with their texts by position: an enumerator's integer value is the index
 * of its text. The ComText specialisations and BaudRateValue look texts up that way, so the lists
 * must keep the order of the enumerations in the header.
 */
#include "ComEnums.h"

QStringList BaudRateTexts()
{
    return {QStringLiteral("Custom"), QStringLiteral("110"),    QStringLiteral("300"),
            QStringLiteral("600"),    QStringLiteral("1200"),   QStringLiteral("2400"),
            QStringLiteral("4800"),   QStringLiteral("9600"),   QStringLiteral("14400"),
            QStringLiteral("19200"),  QStringLiteral("38400"),  QStringLiteral("56000"),
            QStringLiteral("57600"),  QStringLiteral("115200"), QStringLiteral("128000"),
            QStringLiteral("256000")};
}

QStringList DataBitsTexts()
{
    return {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")};
}

QStringList StopBitsTexts()
{
    return {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
}

QStringList ParityTexts()
{
    return {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"),
            QStringLiteral("Mark"), QStringLiteral("Space")};
}

QStringList FlowControlTexts()
{
    return {QStringLiteral("Hardware"), QStringLiteral("Software"), QStringLiteral("None"),
            QStringLiteral("Custom")};
}

// at() does not accept an index outside the list, so a value cast from an integer must be a real
// enumerator.
template <> QString ComText(TBaudRate value) { return BaudRateTexts().at(int(value)); }
template <> QString ComText(TDataBits value) { return DataBitsTexts().at(int(value)); }
template <> QString ComText(TStopBits value) { return StopBitsTexts().at(int(value)); }
template <> QString ComText(TParityBits value) { return ParityTexts().at(int(value)); }
template <> QString ComText(TFlowControl value) { return FlowControlTexts().at(int(value)); }

qint32 BaudRateValue(TBaudRate rate, qint32 customRate)
{
    // Every named rate is its own text read as a number.
    if (rate == TBaudRate::brCustom)
        return customRate;
    // br9600 is 7 and entry 7 reads "9600". "Custom" would convert to 0, which is why brCustom
    // returns earlier.
    return BaudRateTexts().at(int(rate)).toInt();
}

int DataBitsValue(TDataBits bits)
{
    // Relies on the enumerators running upward from dbFive = 0: dbEight is 3, giving 8.
    return 5 + int(bits);
}
