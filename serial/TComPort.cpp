#include "TComPort.h"

#include "ComDevicePath.h"
#include "ComLineText.h"
#include "EComPort.h"
#include "MonotonicClock.h"
#include "SerialSystemCode.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QVarLengthArray>
#include <algorithm>
#include <limits>

#ifndef Q_OS_WIN
#include <termios.h>
#include <cerrno>
#endif

namespace {

using Kind = QSerialPort::SerialPortError;

// Restores a flag on every way out of a scope.
class FlagScope {
public:
    explicit FlagScope(bool &flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~FlagScope() { m_flag = m_old; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

private:
    bool &m_flag;
    bool m_old;
};

QSerialPort::DataBits qtDataBits(TDataBits bits)
{
    switch (bits) {
    case TDataBits::dbFive: return QSerialPort::Data5;
    case TDataBits::dbSix: return QSerialPort::Data6;
    case TDataBits::dbSeven: return QSerialPort::Data7;
    case TDataBits::dbEight: break;
    }
    return QSerialPort::Data8;
}

QSerialPort::Parity qtParity(TParityBits bits)
{
    switch (bits) {
    case TParityBits::prOdd: return QSerialPort::OddParity;
    case TParityBits::prEven: return QSerialPort::EvenParity;
    case TParityBits::prMark: return QSerialPort::MarkParity;
    case TParityBits::prSpace: return QSerialPort::SpaceParity;
    case TParityBits::prNone: break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits qtStopBits(TStopBits bits)
{
    switch (bits) {
    case TStopBits::sbOne5StopBits: return QSerialPort::OneAndHalfStop;
    case TStopBits::sbTwoStopBits: return QSerialPort::TwoStop;
    case TStopBits::sbOneStopBit: break;
    }
    return QSerialPort::OneStop;
}

// Which of the flow settings this platform's serial layer can carry out.
// What it cannot is refused like any setting the device rejects, rather than
// quietly running the line another way.
bool lineSupported(const TComParity &parity, const TComFlowControl &flow, TStopBits stopBits)
{
    const bool rtsHandshake = flow.ControlRTS == TRTSFlowControl::rtsHandshake;
    // RTS/CTS handshake is one switch in QSerialPort and in termios.
    if (flow.OutCTSFlow != rtsHandshake)
        return false;
    if (flow.OutDSRFlow || flow.DSRSensitivity || flow.ControlDTR == TDTRFlowControl::dtrHandshake
        || flow.ControlRTS == TRTSFlowControl::rtsToggle || parity.Replace)
        return false;
#ifdef Q_OS_WIN
    // One-sided XON/XOFF and parity checking need termios.
    if (flow.XonXoffOut != flow.XonXoffIn || parity.Check)
        return false;
    Q_UNUSED(stopBits);
#else
    // termios has no 1.5 stop bits (QSerialPort would quietly set 1).
    if (stopBits == TStopBits::sbOne5StopBits)
        return false;
#endif
    return true;
}

#ifndef Q_OS_WIN

speed_t standardSpeed(qint32 rate)
{
    switch (rate) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0; // set through QSerialPort's custom-rate path
    }
}

// What QSerialPort leaves alone, set on the descriptor, then a read-back of
// everything: tcsetattr succeeds when any part of a change took, and a
// pseudo-terminal, for one, quietly keeps 8 data bits and no parity.
// Returns 0 or the system code.
int finishTermios(int fd, qint32 rate, TDataBits dataBits, TStopBits stopBits,
                  const TComParity &parity, const TComFlowControl &flow)
{
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return errno;
    auto setFlag = [](tcflag_t &flags, tcflag_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; };
    setFlag(t.c_iflag, IXON, flow.XonXoffOut);
    setFlag(t.c_iflag, IXOFF, flow.XonXoffIn);
    setFlag(t.c_iflag, IXANY, false); // only XON resumes output
    setFlag(t.c_iflag, INPCK, parity.Check);
    t.c_cc[VSTART] = cc_t(flow.XonChar);
    t.c_cc[VSTOP] = cc_t(flow.XoffChar);
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        return errno;

    termios got{};
    if (::tcgetattr(fd, &got) != 0)
        return errno;
    const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    const bool parityOn = parity.Bits != TParityBits::prNone;
    bool ok = (got.c_cflag & CSIZE) == sizes[int(dataBits)]
              && bool(got.c_cflag & PARENB) == parityOn
              && bool(got.c_cflag & CSTOPB) == (stopBits == TStopBits::sbTwoStopBits)
              && bool(got.c_cflag & CRTSCTS) == flow.OutCTSFlow
              && bool(got.c_iflag & IXON) == flow.XonXoffOut
              && bool(got.c_iflag & IXOFF) == flow.XonXoffIn
              && bool(got.c_iflag & INPCK) == parity.Check;
    if (parityOn) {
        const bool odd = parity.Bits == TParityBits::prOdd || parity.Bits == TParityBits::prMark;
        ok = ok && bool(got.c_cflag & PARODD) == odd;
#ifdef CMSPAR
        const bool stick = parity.Bits == TParityBits::prMark || parity.Bits == TParityBits::prSpace;
        ok = ok && bool(got.c_cflag & CMSPAR) == stick;
#endif
    }
    const speed_t speed = standardSpeed(rate);
    if (speed != B0)
        ok = ok && ::cfgetospeed(&got) == speed;
    return ok ? 0 : EINVAL;
}

#endif

} // namespace

TComPort::TComPort(QObject *parent) : QObject(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, &TComPort::deliverWaiting);
    connect(&m_port, &QSerialPort::errorOccurred, this, &TComPort::onErrorOccurred);
}

TComPort::~TComPort()
{
    try {
        closeDevice(true);
    } catch (...) {
        // Nothing can be reported from a destructor.
    }
}

void TComPort::SetPort(const QString &port)
{
    if (port == m_portName)
        return;
    m_portName = port;
    if (m_connected) {
        Close();
        Open();
    }
}

void TComPort::SetBaudRate(TBaudRate rate)
{
    if (rate == m_baudRate)
        return;
    m_baudRate = rate;
    pushLineIfLive();
}

void TComPort::SetCustomBaudRate(qint32 rate)
{
    if (rate == m_customBaudRate)
        return;
    m_customBaudRate = rate;
    if (m_baudRate == TBaudRate::brCustom)
        pushLineIfLive();
}

void TComPort::SetDataBits(TDataBits bits)
{
    if (bits == m_dataBits)
        return;
    m_dataBits = bits;
    pushLineIfLive();
}

void TComPort::SetStopBits(TStopBits bits)
{
    if (bits == m_stopBits)
        return;
    m_stopBits = bits;
    pushLineIfLive();
}

void TComPort::SetParity(const TComParity &parity)
{
    if (parity == m_parity)
        return;
    m_parity = parity;
    pushLineIfLive();
}

void TComPort::SetFlowControl(const TComFlowControl &flow)
{
    if (flow == m_flow)
        return;
    m_flow = flow;
    pushLineIfLive();
}

void TComPort::SetDiscardNull(bool discard)
{
    m_discardNull = discard;
}

void TComPort::SetBuffer(const TComBuffer &buffer)
{
    m_buffer = buffer;
}

void TComPort::BeginUpdate()
{
    ++m_updateCount;
}

void TComPort::EndUpdate()
{
    if (m_updateCount == 0)
        return;
    if (--m_updateCount == 0 && m_connected)
        pushLine();
}

void TComPort::pushLineIfLive()
{
    if (m_connected && m_updateCount == 0)
        pushLine();
}

void TComPort::beginCall()
{
    m_recordedCode = 0;
    m_port.clearError();
}

EComPort TComPort::failure(ComErrorCode code) const
{
    return detailed(EComPort(code, SerialSystemCode(m_port.error(), m_recordedCode)));
}

EComPort TComPort::detailed(EComPort error) const
{
    // The device and the system's own text for the code, such as
    // "/dev/COM1: No such file or directory"; refused settings are named.
    QString details = m_devicePath.isEmpty() ? ComDevicePath(m_portName) : m_devicePath;
    if (error.SystemCode() != -1)
        details += QStringLiteral(": ") + qt_error_string(error.SystemCode());
    if (error.Code() == ComErrorCode::SetState)
        details += QStringLiteral("\nSettings refused: ")
                   + LineText(BaudRateValue(m_baudRate, m_customBaudRate), m_dataBits, m_parity.Bits, m_stopBits,
                              m_flow);
    error.SetDetails(details);
    return error;
}

void TComPort::resetBackendSettings()
{
    // QSerialPort applies its stored settings when it opens; keep them plain so
    // that a setting the device refuses fails in pushLine with its own code,
    // not as a failed open.
    m_port.setBaudRate(9600);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
}

void TComPort::pushLine()
{
    if (!lineSupported(m_parity, m_flow, m_stopBits))
        throw detailed(EComPort(ComErrorCode::SetState, InvalidSystemCode()));

    const qint32 rate = BaudRateValue(m_baudRate, m_customBaudRate);
    const bool hardware = m_flow.OutCTSFlow;
    const bool software = m_flow.XonXoffOut || m_flow.XonXoffIn;
    const QSerialPort::FlowControl flow = hardware ? QSerialPort::HardwareControl
                                          : software ? QSerialPort::SoftwareControl
                                                     : QSerialPort::NoFlowControl;
#ifndef Q_OS_WIN
    // A refused change leaves the device as it was.
    const int fd = int(m_port.handle());
    termios before{};
    const bool saved = ::tcgetattr(fd, &before) == 0;
    auto refuse = [&](int systemCode) {
        if (saved)
            ::tcsetattr(fd, TCSANOW, &before);
        throw detailed(EComPort(ComErrorCode::SetState, systemCode));
    };
#else
    auto refuse = [this](int systemCode) { throw detailed(EComPort(ComErrorCode::SetState, systemCode)); };
#endif

    beginCall();
    const bool set = m_port.setBaudRate(rate) && m_port.setDataBits(qtDataBits(m_dataBits))
                     && m_port.setParity(qtParity(m_parity.Bits))
                     && m_port.setStopBits(qtStopBits(m_stopBits)) && m_port.setFlowControl(flow);
    if (!set)
        refuse(SerialSystemCode(m_port.error(), m_recordedCode));
#ifndef Q_OS_WIN
    if (const int code = finishTermios(fd, rate, m_dataBits, m_stopBits, m_parity, m_flow))
        refuse(code);
#endif

    // Devices without modem lines (pseudo-terminals, some USB adapters)
    // cannot set DTR or RTS; the line works without them.
    beginCall();
    if (!m_port.setDataTerminalReady(m_flow.ControlDTR == TDTRFlowControl::dtrEnable)
        && m_port.error() != Kind::UnsupportedOperationError)
        throw failure(ComErrorCode::SetState);
    if (!hardware) {
        beginCall();
        if (!m_port.setRequestToSend(m_flow.ControlRTS == TRTSFlowControl::rtsEnable)
            && m_port.error() != Kind::UnsupportedOperationError)
            throw failure(ComErrorCode::SetState);
    }
}

void TComPort::Open()
{
    if (m_connected)
        return;
    m_devicePath = deviceFor(m_portName);
    m_port.setPortName(m_devicePath);
    resetBackendSettings();
    beginCall();
    if (!m_port.open(QIODevice::ReadWrite)) {
        const EComPort error = failure(ComErrorCode::OpenPort);
        m_device.reset();
        throw error;
    }
    m_connected = true;
    m_linkLost = false;
    m_readPending = false;
    ++m_session;
    try {
        // Buffer sizes and time-outs have no device call here (see the header).
        pushLine();
    } catch (...) {
        m_port.close();
        m_device.reset();
        m_connected = false;
        throw;
    }

    for (ComLink *link : m_links)
        link->PortOpened();
    emit AfterOpen();

    // A device without modem lines cannot report them; only a real failure
    // of the query is an error.
    beginCall();
    m_port.pinoutSignals();
    const Kind kind = m_port.error();
    if (kind != Kind::NoError && kind != Kind::UnsupportedOperationError)
        throw failure(ComErrorCode::ModemStatus);
}

QString TComPort::deviceFor(const QString &port)
{
    m_device = m_devices ? m_devices->Create(port) : nullptr;
    return m_device ? m_device->Path() : ComDevicePath(port);
}

void TComPort::Close()
{
    closeDevice(false);
}

void TComPort::closeDevice(bool force)
{
    if (!m_connected)
        return;
    // Unread input and unsent output are dropped. A lost device may refuse
    // even that; it is closed all the same.
    beginCall();
    if (!m_port.clear(QSerialPort::AllDirections) && !force)
        throw failure(ComErrorCode::PurgeComm);
    m_port.close();
    m_device.reset();
    m_connected = false;
    m_linkLost = false;
    m_readPending = false;
    ++m_session;

    for (ComLink *link : m_links)
        link->PortClosed();
    emit AfterClose();
}

void TComPort::Write(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    if (!m_connected) {
        EComPort error(ComErrorCode::WriteFile, BadHandleSystemCode());
        error.SetDetails(QStringLiteral("The port is not open: ") + PortText(*this));
        throw error;
    }

    // Bytes announced while the write waits are delivered after it, also when
    // it fails or times out.
    const auto deliverAfter = qScopeGuard([this] { deliverLater(); });
    {
        FlagScope busy(m_busy);
        const qint64 limit = std::max<qint64>(
            0, m_timeouts.WriteTotalConstant + qint64(m_timeouts.WriteTotalMultiplier) * data.size());
        const QDeadlineTimer deadline(limit);

        beginCall();
        if (m_port.write(data) != data.size())
            throw failure(ComErrorCode::WriteFile);
        // waitForBytesWritten returns once some bytes went out.
        while (m_port.bytesToWrite() > 0) {
            if (deadline.hasExpired()) {
                m_port.clear(QSerialPort::Output);
                throw detailed(EComPort(ComErrorCode::WriteFile, TimedOutSystemCode()));
            }
            const qint64 left = std::min<qint64>(deadline.remainingTime(), std::numeric_limits<int>::max());
            beginCall();
            if (!m_port.waitForBytesWritten(int(left)) && m_port.error() != Kind::TimeoutError
                && m_port.error() != Kind::NoError)
                throw failure(ComErrorCode::WriteFile);
        }
    }
}

void TComPort::deliverLater()
{
    if (!m_readPending)
        return;
    m_readPending = false;
    QMetaObject::invokeMethod(this, &TComPort::deliverWaiting, Qt::QueuedConnection);
}

void TComPort::deliverWaiting()
{
    if (m_busy) {
        m_readPending = true;
        return;
    }
    if (!m_connected)
        return;
    QByteArray data = m_port.readAll();
    const qint64 readTimeNs = MonotonicNs();
    if (m_discardNull)
        data.removeIf([](char c) { return c == 0; });
    if (data.isEmpty() || !(m_events & TComEvent::evRxChar))
        return;

    {
        FlagScope busy(m_busy);
        emit ChunkRead(data, readTimeNs);
        // A link may withdraw (or another register) during a call.
        const QVarLengthArray<ComLink *, 4> links(m_links.begin(), m_links.end());
        for (ComLink *link : links) {
            if (std::find(m_links.begin(), m_links.end(), link) == m_links.end())
                continue;
            try {
                link->RxBuf(data.constData(), data.size(), readTimeNs);
            } catch (const VarnelError &e) {
                reportLater(e.Message(), e.Details());
            } catch (const std::exception &e) {
                reportLater(QString::fromLocal8Bit(e.what()));
            }
        }
    }
    deliverLater();
}

void TComPort::reportLater(const QString &message, const QString &details)
{
    QMetaObject::invokeMethod(
        this, [this, message, details] { emit RxError(message, details); }, Qt::QueuedConnection);
}

void TComPort::onErrorOccurred(QSerialPort::SerialPortError error)
{
    const bool lostLine = error == Kind::ReadError || error == Kind::ResourceError;
    const int code = lostLine ? TransferFailureCode(m_port.handle()) : LastSystemCode();
    if (error == Kind::NoError)
        return;
    m_recordedCode = code;
    // Spent: a later report that comes without a failed call must not see it.
    ClearSystemCode();
    // Qt can report one hang-up as a long burst of read errors: act on the
    // first and let the port's closing end the rest.
    if (m_connected && !m_linkLost && (error == Kind::ReadError || error == Kind::ResourceError)) {
        m_linkLost = true;
        const int systemCode = SerialSystemCode(error, code);
        const int session = m_session;
        // Not from inside QSerialPort's notification: close from the loop.
        QMetaObject::invokeMethod(
            this, [this, systemCode, session] { loseLink(systemCode, session); },
            Qt::QueuedConnection);
    }
}

void TComPort::loseLink(int systemCode, int session)
{
    if (!m_connected || session != m_session)
        return;
    if (m_busy) {
        // A link is still inside a delivery; finish that first.
        QMetaObject::invokeMethod(
            this, [this, systemCode, session] { loseLink(systemCode, session); },
            Qt::QueuedConnection);
        return;
    }
    // What was received before the loss still reaches the links. The
    // details name the device while the port still knows it.
    deliverWaiting();
    const EComPort lost = detailed(EComPort(ComErrorCode::ReadFile, systemCode));
    closeDevice(true);
    emit RxError(lost.Message(), lost.Details());
}

void TComPort::RegisterLink(ComLink *link)
{
    if (link && std::find(m_links.begin(), m_links.end(), link) == m_links.end())
        m_links.push_back(link);
}

void TComPort::UnregisterLink(ComLink *link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}
