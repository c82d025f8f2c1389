#pragma once

#include "ComDeviceFactory.h"
#include "ComEnums.h"
#include "ComLink.h"
#include "ComSettings.h"
#include "EComPort.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <memory>
#include <vector>

// A serial port with its settings, open and close control, a waiting write,
// and delivery of received bytes to registered links. Everything runs on the
// thread that owns it (the GUI thread): on every readyRead the port reads all
// waiting bytes in one read and hands them to each link in turn.
//
// Settings are stored at once. While the port is open and no settings batch
// is open, a changed line setting is pushed to the device straight away and a
// new Port re-opens the port; ending the outermost batch while open pushes
// the line settings once. Failures raise EComPort. A line the device or the
// platform cannot run (a pseudo-terminal keeps 8 data bits and no parity;
// termios has no 1.5 stop bits, no DSR flow, no DTR handshake, no RTS toggle,
// no replacement byte for parity errors, and RTS/CTS only both ways) is
// refused with code 7, the device keeping its former line.
//
// Events are signals, emitted on the owner's thread inside the call that
// raised them; receivers connect directly. A slot must not throw: only the
// links' exceptions are caught and reported (see RxError).
class TComPort : public QObject, public ComLinkHost {
    Q_OBJECT
public:
    explicit TComPort(QObject *parent = nullptr);
    ~TComPort() override; // closes the port; errors are dropped

    // Settings.
    QString Port() const { return m_portName; }
    void SetPort(const QString &port);
    TBaudRate BaudRate() const { return m_baudRate; }
    void SetBaudRate(TBaudRate rate);
    qint32 CustomBaudRate() const { return m_customBaudRate; }
    void SetCustomBaudRate(qint32 rate);
    TDataBits DataBits() const { return m_dataBits; }
    void SetDataBits(TDataBits bits);
    TStopBits StopBits() const { return m_stopBits; }
    void SetStopBits(TStopBits bits);
    TComParity Parity() const { return m_parity; }
    void SetParity(const TComParity &parity);
    TComFlowControl FlowControl() const { return m_flow; }
    void SetFlowControl(const TComFlowControl &flow);
    // Received 0 bytes are dropped before the links see them.
    bool DiscardNull() const { return m_discardNull; }
    void SetDiscardNull(bool discard);
    // Stored only: no handler here waits for the received-flag event.
    char EventChar() const { return m_eventChar; }
    void SetEventChar(char c) { m_eventChar = c; }
    // Received bytes reach the links only while evRxChar is watched; the
    // other line events have no handlers here and are not reported.
    TComEvents Events() const { return m_events; }
    void SetEvents(TComEvents events) { m_events = events; }
    // Stored only: QSerialPort leaves the driver's queues at their own size,
    // so no buffer request reaches the device.
    TComBuffer Buffer() const { return m_buffer; }
    void SetBuffer(const TComBuffer &buffer);
    // Reads never wait (they read what readyRead announced), so only the
    // write totals take effect: they bound Write().
    TComTimeouts Timeouts() const { return m_timeouts; }
    void SetTimeouts(const TComTimeouts &timeouts) { m_timeouts = timeouts; }
    // Every method delivers on the owner's thread: readyRead is an event of
    // its loop. Stored for completeness.
    TSyncMethod SyncMethod() const { return m_syncMethod; }
    void SetSyncMethod(TSyncMethod method) { m_syncMethod = method; }

    bool Connected() const { return m_connected; }

    // Names the factory serves open its device instead of a device file; the
    // device runs while the port is open. Not owned; it must outlive every
    // open. nullptr: every name is a device path.
    void SetDeviceFactory(ComDeviceFactory *factory) { m_devices = factory; }
    const ComDeviceFactory *DeviceFactory() const { return m_devices; }

    void BeginUpdate();
    void EndUpdate();

    void Open();
    void Close();

    // Writes all bytes and waits until none is left in the port's output
    // queue, at most Timeouts' write totals. Empty data: nothing, open or not.
    // Closed port: code 2 with the bad-handle code. Time-out: what is left is
    // discarded and code 2 is raised with the time-out code; the port stays
    // open and usable.
    void Write(const QByteArray &data);

    void RegisterLink(ComLink *link) override;
    void UnregisterLink(ComLink *link) override;

signals:
    void AfterOpen();
    void AfterClose();
    // A failure in the receive path, after the port has dealt with it: a lost
    // link (hang-up, read error) has closed the port, and the message is
    // that of code 3; an exception a link let out is given with its message
    // and the port goes on. Details as EComPort's: the device and the
    // system's text for the code. Emitted from the event loop, never inside
    // a link.
    void RxError(const QString &message, const QString &details);
    // Every chunk the links are about to see, in order, before they see it,
    // with the monotonic time (ns) of the read that brought it.
    void ChunkRead(const QByteArray &bytes, qint64 readTimeNs);

private:
    void onErrorOccurred(QSerialPort::SerialPortError error);
    void deliverWaiting();
    void deliverLater();
    void reportLater(const QString &message, const QString &details = {});
    void loseLink(int systemCode, int session);
    void closeDevice(bool force);
    void pushLine();
    void pushLineIfLive();
    void resetBackendSettings();
    void beginCall();
    EComPort failure(ComErrorCode code) const;
    EComPort detailed(EComPort error) const;

    QSerialPort m_port;
    QString m_portName = QStringLiteral("COM1");
    TBaudRate m_baudRate = TBaudRate::br115200;
    qint32 m_customBaudRate = 9600;
    TDataBits m_dataBits = TDataBits::dbEight;
    TStopBits m_stopBits = TStopBits::sbOneStopBit;
    TComParity m_parity;
    TComFlowControl m_flow;
    bool m_discardNull = false;
    char m_eventChar = 0;
    TComEvents m_events = AllComEvents;
    TComBuffer m_buffer;
    TComTimeouts m_timeouts;
    TSyncMethod m_syncMethod = TSyncMethod::smThreadSync;

    bool m_connected = false;
    QString m_devicePath; // what the last opening opened, for error details
    int m_updateCount = 0;
    std::vector<ComLink *> m_links;

    // The system code recorded when QSerialPort last signalled an error.
    int m_recordedCode = 0;
    // Set while a delivery or a write runs: readyRead then only notes that
    // bytes wait, and they are delivered once the port is free again.
    bool m_busy = false;
    bool m_readPending = false;
    // Set from the first sign of a lost link until the port is closed, so a
    // burst of errors is handled once.
    bool m_linkLost = false;
    // Counts opens and closes, so a queued reaction to a lost link never
    // reaches a later opening.
    int m_session = 0;

    // The factory's device behind the open port's name, if it has one.
    QString deviceFor(const QString &port);
    ComDeviceFactory *m_devices = nullptr;
    std::unique_ptr<ComDevice> m_device;
};
