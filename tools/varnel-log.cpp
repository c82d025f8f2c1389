// varnel-log: one board's packets to files and an MQTT broker, without a
// window. The acquisition pipeline reads the port; LogSession feeds the
// outputs; this file wires them, reopens a device that went away, and ends
// on a signal, --duration or --count with a one-line summary.
#include "Acquisition.h"
#include "ComDevicePath.h"
#include "DemoDevice.h"
#include "DemoDeviceFactory.h"
#include "EComPort.h"
#include "LogCommandLine.h"
#include "LogSession.h"
#include "MonotonicClock.h"
#include "SecretFile.h"
#include "VirtualPorts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

void say(const QString &line)
{
    std::fprintf(stderr, "varnel-log: %s\n", qPrintable(line));
    std::fflush(stderr);
}

// The port name for device, which is given as the window's Port list shows
// it: a device path, a system port's name, "Demo" (served by the port's
// device factory), or a simulator published in the runtime directory, also by
// its bare name ("sim0"). Asked on every open, so a simulator that comes back
// under the same name is found again.
QString portName(const QString &device)
{
    if (device.contains(u'/') || device == QLatin1String(DemoPortName) || QFile::exists(ComDevicePath(device)))
        return device;
    const QString dir = VirtualPortDir();
    if (dir.isEmpty())
        return device;
    const QString published = dir + u'/' + device;
    return VirtualPorts(dir).contains(published) ? published : device;
}

void applyLine(TComPort &port, const LogOptions &o)
{
    port.BeginUpdate();
    port.SetPort(portName(o.device));
    port.SetBaudRate(TBaudRate::brCustom);
    port.SetCustomBaudRate(o.baud);
    port.SetDataBits(o.dataBits);
    port.SetStopBits(o.stopBits);
    TComParity parity;
    parity.Bits = o.parity;
    port.SetParity(parity);
    TComFlowControl flow;
    if (o.flow == LogFlow::RtsCts) {
        flow.OutCTSFlow = true;
        flow.ControlRTS = TRTSFlowControl::rtsHandshake;
    } else if (o.flow == LogFlow::XonXoff) {
        flow.XonXoffOut = true;
        flow.XonXoffIn = true;
    }
    port.SetFlowControl(flow);
    port.EndUpdate();
}

QString portError(const VarnelError &e)
{
    return e.Details().isEmpty() ? e.Message() : e.Message() + QStringLiteral(" (") + e.Details() + u')';
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnel-log"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARNEL_VERSION));

    const LogCommandLine line = ParseLogCommandLine(app.arguments().mid(1), QSysInfo::machineHostName());
    if (!line.error.isEmpty()) {
        say(line.error);
        std::fprintf(stderr, "Try varnel-log --help.\n");
        return 2;
    }
    const LogOptions &o = line.options;
    if (o.help) {
        std::fputs(qPrintable(LogUsage()), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("varnel-log %s\n", VARNEL_VERSION);
        return 0;
    }
    for (const QString &w : line.warnings)
        say(w);

    QByteArray password;
    if (!o.passwordFile.isEmpty()) {
        const SecretFile secret = ReadSecretFile(o.passwordFile);
        switch (secret.problem) {
        case SecretFile::Problem::None:
            password = secret.secret;
            break;
        case SecretFile::Problem::CannotOpen:
            say(QStringLiteral("cannot read the password file \"%1\": %2")
                    .arg(o.passwordFile, QString::fromLocal8Bit(std::strerror(secret.error))));
            return 1;
        case SecretFile::Problem::NotRegular:
            say(QStringLiteral("the password file \"%1\" is not a regular file").arg(o.passwordFile));
            return 1;
        case SecretFile::Problem::ReadableByOthers:
            say(QStringLiteral("the password file \"%1\" may be read by its group or others (mode %2): "
                               "chmod 600 it")
                    .arg(o.passwordFile)
                    .arg(secret.mode, 4, 8, QLatin1Char('0')));
            return 1;
        }
        if (!password.isEmpty())
            if (const QString w = ClearPasswordWarning(o, password); !w.isEmpty())
                say(w);
    }

    // A closed pipe on standard output is an error to report, not a signal that kills.
    std::signal(SIGPIPE, SIG_IGN);
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    Acquisition acquisition;
    acquisition.SetPlotting(false);
    const qint64 runStartNs = MonotonicNs();
    const qint64 unixOffsetNs = QDateTime::currentMSecsSinceEpoch() * 1'000'000 - runStartNs;

    LogSession::Setup setup;
    setup.options = o;
    setup.password = password;
    setup.titles = o.titles;
    setup.hostName = QSysInfo::machineHostName();
    setup.runStartNs = runStartNs;
    setup.unixOffsetNs = unixOffsetNs;
    LogSession session(setup);

    int exitCode = 0;
    bool stopping = false;
    auto stop = [&](int code) {
        if (stopping)
            return;
        stopping = true;
        exitCode = code;
        QTimer::singleShot(0, &app, [&] { app.quit(); });
    };

    QObject::connect(&session, &LogSession::message, &app, say);
    QObject::connect(&session, &LogSession::publishFailed, &app, [&](const QString &why) {
        say(why);
        stop(1);
    });
    QObject::connect(&session, &LogSession::noOutputLeft, &app, [&] {
        say(QStringLiteral("no output is left"));
        stop(1);
    });

    quint64 discardsSeen = 0;
    // The packets of one read go to the outputs together, once the framer
    // is done with the read: a batch costs the outputs one call, not one a packet.
    std::vector<DecodedPacket> pending;
    pending.reserve(1024);
    auto handOn = [&] {
        if (pending.empty())
            return;
        session.AddPackets(pending);
        pending.clear();
    };
    QObject::connect(&acquisition, &Acquisition::PacketDecoded, &app, [&](const DecodedPacket &p) {
        if (stopping || (o.count && session.Packets() + pending.size() >= o.count))
            return;
        pending.push_back(p);
        if (o.count && session.Packets() + pending.size() >= o.count) {
            handOn();
            stop(0);
        }
    });
    QObject::connect(&acquisition, &Acquisition::ReadHandled, &app, handOn);
    QObject::connect(&acquisition, &Acquisition::BytesRead, &app,
                     [&](const QByteArray &bytes, qint64 readTimeNs) {
                         if (!stopping)
                             session.AddBytes(bytes, readTimeNs);
                     });
    QObject::connect(&acquisition, &Acquisition::DiscardCountChanged, &app, [&](quint64 count) {
        session.AddDiscards(count - discardsSeen);
        discardsSeen = count;
    });

    // The device: opened now; when it goes away, one line, and it is
    // reopened once a second until it is back.
    TComPort &port = acquisition.Port();
    DemoDeviceFactory demo;
    port.SetDeviceFactory(&demo);
    QTimer reopen;
    reopen.setInterval(1000);
    auto open = [&]() -> QString {
        try {
            applyLine(port, o);
            port.Open();
            return {};
        } catch (const VarnelError &e) {
            return portError(e);
        }
    };
    if (const QString why = open(); !why.isEmpty()) {
        say(QStringLiteral("cannot open %1: %2").arg(o.device, why));
        session.Stop(0);
        return 1;
    }
    QObject::connect(&port, &TComPort::RxError, &app, [&](const QString &message, const QString &details) {
        if (port.Connected()) {
            say(QStringLiteral("%1 (%2)").arg(message, details));
            return;
        }
        if (o.noReconnect) {
            say(QStringLiteral("the device %1 went away: %2 (%3)").arg(o.device, message, details));
            stop(1);
            return;
        }
        say(QStringLiteral("the device %1 went away: %2 (%3); waiting for it to come back")
                .arg(o.device, message, details));
        reopen.start();
    });
    QObject::connect(&reopen, &QTimer::timeout, &app, [&] {
        if (open().isEmpty()) {
            reopen.stop();
            say(QStringLiteral("the device %1 is back").arg(o.device));
        }
    });

    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        char buf[16];
        while (::read(signalPipe[0], buf, sizeof buf) > 0) {
        }
        stop(0);
    });
    QTimer duration;
    if (o.durationNs > 0) {
        duration.setSingleShot(true);
        duration.setTimerType(Qt::PreciseTimer);
        duration.start(std::chrono::milliseconds(o.durationNs / 1'000'000));
        QObject::connect(&duration, &QTimer::timeout, &app, [&] { stop(0); });
    }

    // Once a second the files get what is gathered; the progress line comes
    // every second on a terminal, every 10 s otherwise.
    const bool terminal = ::isatty(STDERR_FILENO);
    int ticks = 0;
    quint64 lastPackets = 0;
    qint64 lastNs = runStartNs;
    QTimer tick;
    tick.setInterval(1000);
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        handOn();
        session.Tick();
        ++ticks;
        if (o.quiet || (!terminal && ticks % 10 != 0))
            return;
        const qint64 now = MonotonicNs();
        const double rate = double(session.Packets() - lastPackets) * 1e9 / double(std::max<qint64>(1, now - lastNs));
        lastPackets = session.Packets();
        lastNs = now;
        if (terminal)
            std::fprintf(stderr, "\r%s\033[K", qPrintable(session.ProgressLine(rate)));
        else
            std::fprintf(stderr, "%s\n", qPrintable(session.ProgressLine(rate)));
        std::fflush(stderr);
    });
    tick.start();

    app.exec();
    handOn();

    tick.stop();
    reopen.stop();
    try {
        port.Close();
    } catch (const VarnelError &) {
        // Closing a device that went away has nothing left to report.
    }
    if (terminal && !o.quiet)
        std::fputs("\n", stderr);
    say(session.Stop());
    return exitCode;
}
