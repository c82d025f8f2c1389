// varnel-sim: plays the measurement board on a pseudo-terminal, so the tool
// (or anything else) can open it like a serial device.
#include "EComPort.h"
#include "Error.h"
#include "HexText.h"
#include "PacketGenerator.h"
#include "PseudoTerminal.h"
#include "PtyStreamer.h"
#include "ReplaySource.h"
#include "VirtualPorts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The link between the signal handler, which gets no context argument, and the streamer that lives
// on main's stack. It is non-null only from just before the handlers are installed until Run
// returns.
PtyStreamer *activeStreamer = nullptr;

void onSignal(int)
{
    if (activeStreamer)
        activeStreamer->Stop();
}

// Ends the process with status 2, so callers need no path for going on after it. std::exit does
// not unwind the stack, so destructors of main's locals do not run; checks that can fail belong
// ahead of the first DeviceLink.
[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "varnel-sim: %s\n", qPrintable(message));
    std::exit(2);
}

// The value comes from the command line or, when the option has a default, from that default.
// Empty text, trailing letters and numbers beyond 64 bits all clear ok and end in fail(), as does
// a value below min: --count -1 is refused, --count 0 passes.
qint64 integerOption(const QCommandLineParser &p, const QString &name, qint64 min)
{
    bool ok = false;
    const qint64 v = p.value(name).toLongLong(&ok);
    if (!ok || v < min)
        fail(QStringLiteral("--%1 needs a whole number of at least %2, not '%3'")
                 .arg(name).arg(min).arg(p.value(name)));
    return v;
}

double numberOption(const QCommandLineParser &p, const QString &name, double min, double max)
{
    bool ok = false;
    const double v = p.value(name).toDouble(&ok);
    if (!ok || !(v >= min && v <= max))
        fail(QStringLiteral("--%1 needs a number from %2 to %3, not '%4'")
                 .arg(name).arg(min).arg(max).arg(p.value(name)));
    return v;
}

// Builds a mask by OR, so a kind named twice counts once. Empty parts are skipped, but names are
// matched exactly: "noise,,drop" is accepted, while "noise, drop" fails on " drop" with its
// leading space.
unsigned faultKinds(const QString &list)
{
    unsigned kinds = 0;
    for (const QString &k : list.split(u',', Qt::SkipEmptyParts)) {
        if (k == u"noise")
            kinds |= unsigned(PacketFault::NoiseBurst);
        else if (k == u"drop")
            kinds |= unsigned(PacketFault::DroppedByte);
        else if (k == u"short")
            kinds |= unsigned(PacketFault::ShortFrame);
        else
            fail(QStringLiteral("unknown fault '%1' (noise, drop, short)").arg(k));
    }
    // Reached with an empty mask when the list is empty or holds nothing but commas, since those
    // parts were skipped above.
    if (kinds == 0)
        fail(QStringLiteral("--faults names no fault"));
    return kinds;
}

// A symlink at path to the device. Only a symlink is ever replaced, never a file.
class DeviceLink {
public:
    DeviceLink(const QString &path, const QString &target) : m_path(QFile::encodeName(path))
    {
        const QFileInfo info(path);
        // The symlink test has to come first. exists() follows a link and reports false for one
        // whose target is gone, so a stale link would otherwise reach symlink() unremoved and fail
        // there with "file exists".
        if (info.isSymLink()) {
            if (::unlink(m_path.constData()) != 0)
                fail(QStringLiteral("cannot replace %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        } else if (info.exists()) {
            fail(QStringLiteral("%1 exists and is not a symlink; not replacing it").arg(path));
        }
        m_target = QFile::encodeName(target);
        // symlink() does not overwrite: if something took the path since the check above, the call
        // fails and the program ends with the reason.
        if (::symlink(m_target.constData(), m_path.constData()) != 0)
            fail(QStringLiteral("cannot make %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    ~DeviceLink()
    {
        // Remove it only while it still points at this device.
        char buf[4096];
        // readlink() adds no terminating zero, so the text is bounded by n below. A result of -1,
        // as when the link has already been removed, leaves nothing to do.
        const ssize_t n = ::readlink(m_path.constData(), buf, sizeof buf);
        if (n >= 0 && QByteArray(buf, n) == m_target)
            ::unlink(m_path.constData());
    }

    QString Path() const { return QFile::decodeName(m_path); }

private:
    // Kept in the file system's encoding, the form the system calls take, so that construction and
    // destruction name the same path.
    QByteArray m_path;
    // The exact bytes given to symlink(), so the destructor can compare them with what readlink()
    // returns. If another process has since pointed the link elsewhere, the two differ and the
    // link stays.
    QByteArray m_target;
};

// The first name simN in the virtual port directory that no running
// simulator holds: free, or a link whose device has gone.
QString publishPath()
{
    const QString dir = MakeVirtualPortDir();
    if (dir.isEmpty())
        fail(QStringLiteral("no runtime directory to publish the device in (use --no-publish)"));
    // Full paths, taken once before the loop, so each candidate below is compared with the same
    // list.
    const QStringList live = VirtualPorts(dir);
    for (int n = 0;; ++n) {
        const QString path = dir + QStringLiteral("/sim%1").arg(n);
        const QFileInfo info(path);
        // With sim0 live, sim1 a link to a vanished device and sim2 unused, this returns sim1, and
        // DeviceLink then replaces the stale link. An ordinary file named sim1 would be passed
        // over and sim2 returned.
        if (!live.contains(path) && (!info.exists() || info.isSymLink()))
            return path;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnel-sim"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Plays the measurement board on a pseudo-terminal. Prints the device path on the first\n"
        "line, then sends the board's 28-byte packets while a reader has the device open,\n"
        "pausing while none has. Channels 1 to 8 carry a sine, a square, a triangle, a sawtooth,\n"
        "a two-tone sum, noise, a slow ramp and a damped burst. Ends after --count packets or\n"
        "--duration seconds, or on Ctrl-C, and prints the packets and bytes sent. Whatever the\n"
        "reader writes is read and dropped, or shown with --show-rx. Exits with 2 on bad options,\n"
        "and with 1 when --replay meets a line of a CSV recording that is not a packet.\n"
        "\n"
        "The device is also published in the user's runtime directory (e.g.\n"
        "/run/user/1000/varnel-ports/sim0), so Varnel's setup dialog lists it in its Port list;\n"
        "the second line of output names it.\n"
        "\n"
        "Example: varnel-sim --follow --show-rx\n"
        "then in Varnel press \"Set\", pick the published path, \"OK\", \"Open\"."));
    p.addHelpOption();
    p.addOptions({
        {QStringLiteral("link"), QStringLiteral("Also make a symlink at <path> to the device (replaces only a symlink)."),
         QStringLiteral("path")},
        {QStringLiteral("no-publish"), QStringLiteral("Do not list the device in Varnel's Port list.")},
        {QStringLiteral("baud"), QStringLiteral("Pace at <n> bit/s, 10 bits per byte (default 115200)."),
         QStringLiteral("n"), QStringLiteral("115200")},
        {QStringLiteral("unpaced"), QStringLiteral("Send as fast as the reader takes the bytes.")},
        {QStringLiteral("follow"), QStringLiteral("Pace at the bit rate the reader sets on the device.")},
        {QStringLiteral("count"), QStringLiteral("Stop after <n> packets."), QStringLiteral("n")},
        {QStringLiteral("duration"), QStringLiteral("Stop after <s> seconds of streaming."), QStringLiteral("s")},
        {QStringLiteral("fault-rate"),
         QStringLiteral("Damage each packet with probability <r>, 0 to 1 (default 0)."), QStringLiteral("r"),
         QStringLiteral("0")},
        {QStringLiteral("fault-every"), QStringLiteral("Damage one packet every <s> seconds."), QStringLiteral("s")},
        {QStringLiteral("faults"),
         QStringLiteral("Kinds of damage, comma-separated: noise (a burst of stray bytes), drop (a lost "
                        "byte), short (a frame cut short). Default all three."),
         QStringLiteral("list"), QStringLiteral("noise,drop,short")},
        {QStringLiteral("seed"), QStringLiteral("Seed for the noise channel and the faults (default 1)."),
         QStringLiteral("n"), QStringLiteral("1")},
        {QStringLiteral("chunk-ms"), QStringLiteral("Paced bytes go out in one write every <ms> (default 4)."),
         QStringLiteral("ms"), QStringLiteral("4")},
        {QStringLiteral("linger"),
         QStringLiteral("After the last packet, keep the device until the reader closes it, at most <s> "
                        "seconds (default 2): what the reader has not read yet is lost when the device "
                        "goes."),
         QStringLiteral("s"), QStringLiteral("2")},
        {QStringLiteral("tone"),
         QStringLiteral("Add a sine of <hz> to the board's signal, of VOLTS amplitude (default 0.1) on "
                        "CHANNEL 1 to 8 (default every channel), its frequency against the paced packet "
                        "rate (--baud / 280). Repeatable; not with --unpaced or --follow."),
         QStringLiteral("hz[:volts][@channel]")},
        {QStringLiteral("show-rx"), QStringLiteral("Print in hexadecimal what the reader sends.")},
        {QStringLiteral("replay"),
         QStringLiteral("Send a recording instead of the board's packets: a raw capture byte for byte, or "
                        "a CSV recording as one packet per line. Ends with the file."),
         QStringLiteral("file")},
    });
    // process() ends the program itself for --help and for options it does not know, so the code
    // below sees only a line that parsed.
    p.process(app);
    if (!p.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument '%1' (see --help)").arg(p.positionalArguments().first()));

    StreamOptions options;
    // isSet() is true only for options given on the command line, so the default of --baud does
    // not count here. "--baud 9600 --follow" sums to 2 and is refused; with none of the three the
    // sum is 0 and the last branch below reads the default 115200.
    const int pacing = int(p.isSet(QStringLiteral("baud"))) + int(p.isSet(QStringLiteral("unpaced")))
        + int(p.isSet(QStringLiteral("follow")));
    if (pacing > 1)
        fail(QStringLiteral("--baud, --unpaced and --follow exclude each other"));
    if (p.isSet(QStringLiteral("unpaced")))
        options.BitRate = StreamOptions::UnpacedRate;
    else if (p.isSet(QStringLiteral("follow")))
        options.BitRate = StreamOptions::FollowLineRate;
    else
        options.BitRate = integerOption(p, QStringLiteral("baud"), 1);
    if (p.isSet(QStringLiteral("count")))
        options.Packets = integerOption(p, QStringLiteral("count"), 0);
    if (p.isSet(QStringLiteral("duration")))
        options.Seconds = numberOption(p, QStringLiteral("duration"), 0.001, 1e9);
    options.ChunkMs = int(integerOption(p, QStringLiteral("chunk-ms"), 1));
    options.LingerSeconds = numberOption(p, QStringLiteral("linger"), 0.0, 1e9);
    if (options.ChunkMs > 1000)
        fail(QStringLiteral("--chunk-ms is at most 1000"));
    // Parsed even when no damage is asked for, so a misspelt kind is reported at once. The same
    // mask serves both the random faults, through the generator, and the periodic ones, through
    // the options.
    const unsigned kinds = faultKinds(p.value(QStringLiteral("faults")));
    const double rate = numberOption(p, QStringLiteral("fault-rate"), 0.0, 1.0);
    if (p.isSet(QStringLiteral("fault-every"))) {
        options.FaultEverySeconds = numberOption(p, QStringLiteral("fault-every"), 0.001, 1e9);
        options.PeriodicFaults = kinds;
    } else {
        options.PeriodicFaults = 0;
    }
    bool seedOk = false;
    // Parsed as unsigned here rather than through integerOption, whose signed type would refuse
    // the upper half of the 64-bit range.
    const quint64 seed = p.value(QStringLiteral("seed")).toULongLong(&seedOk);
    if (!seedOk)
        fail(QStringLiteral("--seed needs a whole number, not '%1'").arg(p.value(QStringLiteral("seed"))));

    PacketGenerator generator(seed);
    generator.SetFaults(kinds, rate);
    const QStringList tones = p.values(QStringLiteral("tone"));
    if (!tones.isEmpty()) {
        // A tone is defined against the packets' pace: 10 bits a byte, 28 bytes a packet.
        if (options.BitRate <= 0)
            fail(QStringLiteral("--tone needs a paced stream (--baud), not --%1")
                     .arg(options.BitRate == StreamOptions::UnpacedRate ? QStringLiteral("unpaced")
                                                                        : QStringLiteral("follow")));
        if (p.isSet(QStringLiteral("replay")))
            fail(QStringLiteral("--replay plays the recording as it is; --tone does not apply"));
        // At the default 115200 bit/s this is 115200 / (10 * 28), about 411.4 packets a second.
        // The cast keeps the fraction, which a tone's frequency depends on.
        const double packetRate = double(options.BitRate) / (10.0 * PacketGenerator::PacketBytes);
        for (const QString &text : tones) {
            const std::optional<AddedTone> tone = AddedTone::Parse(text);
            if (!tone)
                fail(QStringLiteral("--tone needs HZ[:VOLTS][@CHANNEL] with HZ above 0, VOLTS above 0 up to "
                                    "2.5 and CHANNEL 1 to 8, not '%1'")
                         .arg(text));
            generator.AddTone(*tone, packetRate);
        }
    }
    std::unique_ptr<ReplaySource> replay;
    if (p.isSet(QStringLiteral("replay"))) {
        // Tested with isSet() because two of these options have defaults, so their values are
        // never empty.
        for (const char *fault : {"fault-rate", "fault-every", "faults"})
            if (p.isSet(QLatin1String(fault)))
                fail(QStringLiteral("--replay plays the recording as it is; --%1 does not apply").arg(QLatin1String(fault)));
        try {
            replay = std::make_unique<ReplaySource>(p.value(QStringLiteral("replay")));
        } catch (const VarnelError &e) {
            fail(e.Message());
        }
    }
    // Declared before both links, so it is destroyed after them: on a normal return the links are
    // removed while the device still exists.
    std::unique_ptr<PseudoTerminal> pty;
    try {
        pty = std::make_unique<PseudoTerminal>();
    } catch (const EComPort &e) {
        fail(QStringLiteral("no pseudo-terminal: %1").arg(QString::fromLocal8Bit(std::strerror(e.SystemCode()))));
    }
    std::unique_ptr<DeviceLink> link;
    if (p.isSet(QStringLiteral("link")))
        link = std::make_unique<DeviceLink>(p.value(QStringLiteral("link")), pty->SlavePath());

    std::unique_ptr<DeviceLink> published;
    if (!p.isSet(QStringLiteral("no-publish")))
        published = std::make_unique<DeviceLink>(publishPath(), pty->SlavePath());

    std::printf("%s\n", qPrintable(pty->SlavePath()));
    if (published)
        std::printf("listed in Varnel's Port list as %s\n", qPrintable(published->Path()));
    // Output to a pipe is held in a buffer, and Run below does not return until the stream ends.
    // Without the flush, a script waiting for the device path would not see it in time to open the
    // device.
    std::fflush(stdout);

    // The cast gives both arms of the conditional the type StreamSource; the two source classes
    // alone offer no common type to choose.
    PtyStreamer streamer(*pty, replay ? static_cast<StreamSource &>(*replay) : generator);
    if (p.isSet(QStringLiteral("show-rx"))) {
        streamer.SetRxHandler([](const char *data, qsizetype n) {
            std::printf("rx %s\n", BytesToHex(QByteArray(data, n)).trimmed().constData());
            std::fflush(stdout);
        });
    }
    // Set before the handlers are installed, so the first signal they catch already finds a
    // streamer to stop.
    activeStreamer = &streamer;
    // Zeroed flags leave out SA_RESTART, so a blocking call that a signal interrupts may return
    // with EINTR instead of resuming.
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const StreamTotals t = streamer.Run(options);
    // The handlers stay installed, so a signal during the summary now does nothing, and none can
    // reach the streamer once main's locals are destroyed.
    activeStreamer = nullptr;

    if (replay && !replay->IsCsv())
        std::printf("sent %lld bytes", qlonglong(t.Bytes)); // pieces of a capture are not packets
    else
        std::printf("sent %lld packets, %lld bytes", qlonglong(t.Packets), qlonglong(t.Bytes));
    const PacketFaultCounts &f = generator.Faults();
    if (f.Total() > 0)
        std::printf("; faults: %lld noise bursts, %lld dropped bytes, %lld short frames",
                    qlonglong(f.NoiseBursts), qlonglong(f.DroppedBytes), qlonglong(f.ShortFrames));
    if (t.LostBytes > 0)
        std::printf("; %lld bytes lost (the reader's buffer was full, or it closed the device)",
                    qlonglong(t.LostBytes));
    if (t.ReceivedBytes > 0)
        std::printf("; received %lld bytes", qlonglong(t.ReceivedBytes));
    std::printf("\n");
    // Checked after the summary, so what was sent before the bad line is still reported.
    // Returning, rather than calling fail(), gives status 1 and lets the destructors remove the
    // links.
    if (replay && !replay->Error().isEmpty()) {
        std::fprintf(stderr, "varnel-sim: %s: %s\n", qPrintable(p.value(QStringLiteral("replay"))),
                     qPrintable(replay->Error()));
        return 1;
    }
    return 0;
}
