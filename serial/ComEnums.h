#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>

// The port's enumerations, each in its order, with the texts the setup dialog
// shows. Texts*() lists the texts in enumeration order, so a list index is the
// enumerator's value.

enum class TBaudRate {
    brCustom, br110, br300, br600, br1200, br2400, br4800, br9600, br14400,
    br19200, br38400, br56000, br57600, br115200, br128000, br256000,
};
enum class TDataBits { dbFive, dbSix, dbSeven, dbEight };
enum class TStopBits { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
enum class TParityBits { prNone, prOdd, prEven, prMark, prSpace };
// Not a stored setting: a summary of four flow-control flags.
enum class TFlowControl { fcHardware, fcSoftware, fcNone, fcCustom };
enum class TDTRFlowControl { dtrDisable, dtrEnable, dtrHandshake };
enum class TRTSFlowControl { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };
enum class TSyncMethod { smThreadSync, smWindowSync, smNone };

enum class TComEvent : quint16 {
    evRxChar = 0x001, evTxEmpty = 0x002, evRxFlag = 0x004, evRing = 0x008, evBreak = 0x010,
    evCTS = 0x020, evDSR = 0x040, evError = 0x080, evRLSD = 0x100, evRx80Full = 0x200,
};
Q_DECLARE_FLAGS(TComEvents, TComEvent)
Q_DECLARE_OPERATORS_FOR_FLAGS(TComEvents)
constexpr TComEvents AllComEvents = TComEvents::fromInt(0x3FF);

QStringList BaudRateTexts();
QStringList DataBitsTexts();
QStringList StopBitsTexts();
QStringList ParityTexts();
QStringList FlowControlTexts();

template <typename E>
QString ComText(E value);
template <> QString ComText(TBaudRate value);
template <> QString ComText(TDataBits value);
template <> QString ComText(TStopBits value);
template <> QString ComText(TParityBits value);
template <> QString ComText(TFlowControl value);

// Bit/s of a named rate; customRate for brCustom.
qint32 BaudRateValue(TBaudRate rate, qint32 customRate);
// 5 to 8.
int DataBitsValue(TDataBits bits);
