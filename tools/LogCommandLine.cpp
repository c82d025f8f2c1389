/*
 * Turns varnel-log's arguments into a checked LogOptions, and words the help text and the
 * clear-password warning. ParseLogCommandLine walks the arguments once: a name is looked up in the
 * option lists, paired with its value, then handed to the branch that checks and stores it. Sizes
 * and durations go through ParseByteSize and ParseDuration, whose -1 the branches turn into a
 * message of their own. Rules between options are tested after the walk, so they hold in whatever
 * order the options came. The first error found ends the parse.
 */
#include "LogCommandLine.h"

#include "CsvChannelField.h"
#include "TopicPrefix.h"

#include <QSet>

namespace {

// The options that take a value.
const QStringList ValueOptions = {
    "--port", "--baud", "--data-bits", "--parity", "--stop-bits", "--flow", "--csv", "--raw", "--mqtt",
    "--mqtt-user", "--mqtt-password-file", "--cafile", "--certfile", "--keyfile", "--topic", "--qos",
    "--format", "--mqtt-queue", "--rotate-size", "--rotate-time", "--duration", "--count", "--channel",
};
// These two lists decide whether a name is known and whether it takes a value; the branches in
// ParseLogCommandLine only store it. A new option needs both: with a branch but no list entry it
// is refused as unknown, and with an entry but no branch it is accepted and does nothing.
const QStringList FlagOptions = {"--quiet", "--no-reconnect", "--help", "--version"};
// Options that mean nothing without --mqtt. --mqtt-password-file is not
// one: the service template passes it to every board, publishing or not.
const QStringList MqttOptions = {"--mqtt-user", "--cafile", "--certfile", "--keyfile",
                                 "--topic", "--qos", "--format", "--mqtt-queue"};

// Reads a whole decimal number within low to high, both included. The first character must be a
// digit because toLongLong alone would also take a sign or leading blanks, as in "+5" or " 5". A
// number too large for 64 bits clears ok and is refused like any other bad text. On failure value
// keeps what it held.
bool readInt(const QString &text, qint64 low, qint64 high, qint64 &value)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || text.isEmpty() || !text.front().isDigit() || v < low || v > high)
        return false;
    value = v;
    return true;
}

// A number with an optional one-letter unit after it; unit is 0 without one.
bool splitUnit(const QString &text, qint64 &number, char16_t &unit)
{
    // back() must not be called on an empty string.
    if (text.isEmpty())
        return false;
    // The unit is folded to lower case, so "64M" and "64m" are the same size. Which letters are
    // valid is left to the callers.
    unit = text.back().isLetter() ? text.back().toLower().unicode() : 0;
    // A lone letter such as "K" leaves an empty text here, which readInt refuses; so is the "1.5"
    // left from "1.5h", as only whole numbers count.
    return readInt(unit ? text.chopped(1) : text, 0, std::numeric_limits<qint64>::max(), number);
}

} // namespace

// "64M" gives n = 64 and shift = 20, so 64 << 20 = 67108864. Here "m" stands for 1024 x 1024
// bytes, while in ParseDuration it stands for minutes.
qint64 ParseByteSize(const QString &text)
{
    qint64 n;
    char16_t unit;
    if (!splitUnit(text, n, unit))
        return -1;
    const int shift = unit == 0 ? 0 : unit == u'k' ? 10 : unit == u'm' ? 20 : unit == u'g' ? 30 : -1;
    // An unknown unit has shift -1 and must be caught first, since shifting by a negative amount
    // is undefined. The second test keeps n << shift within 63 bits: with "g" the largest n is max
    // >> 30.
    if (shift < 0 || n > (std::numeric_limits<qint64>::max() >> shift))
        return -1;
    return n << shift;
}

// "15m" gives n = 15 and scale = 60 x 1,000,000,000, so 900,000,000,000 ns. Zero is a valid result
// here; callers that need a positive time refuse it themselves.
qint64 ParseDuration(const QString &text)
{
    qint64 n;
    char16_t unit;
    if (!splitUnit(text, n, unit))
        return -1;
    const qint64 seconds = unit == 0 || unit == u's' ? 1 : unit == u'm' ? 60 : unit == u'h' ? 3600
                           : unit == u'd'                                          ? 86400
                                                                                   : -1;
    const qint64 scale = seconds * 1'000'000'000;
    // An unknown unit makes seconds, and with it scale, negative, so it is tested before the
    // division is used. The division bounds n so that n * scale cannot overflow: 106751d still
    // fits, 106752d is refused.
    if (seconds < 0 || n > std::numeric_limits<qint64>::max() / scale)
        return -1;
    return n * scale;
}

// Returns the options with either an empty error or the reason of the first failure. After a
// failure the options may be partly filled, so the caller has to look at error before using them.
LogCommandLine ParseLogCommandLine(const QStringList &arguments, const QString &hostName)
{
    LogCommandLine r;
    LogOptions &o = r.options;
    QSet<QString> seen;
    // Stores the reason in r and returns a copy of it, so that "return fail(...)" leaves the
    // parser in one step. It works on the same r that o refers into.
    auto fail = [&r](const QString &why) {
        r.error = why;
        return r;
    };

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        QString value;
        bool hasValue = false;
        if (name.startsWith(QLatin1String("--")) && name.contains(u'=')) {
            // Only the first "=" separates name and value: "--channel=1=Force (N)" gives the value
            // "1=Force (N)". "--port=" counts as having a value, an empty one, which the option's
            // own branch must judge.
            value = name.section(u'=', 1);
            name = name.section(u'=', 0, 0);
            hasValue = true;
        }
        // Tested after the split so that "--mqtt-password=X" is caught as well as the two-argument
        // form, and before the lookup so that the user gets this advice instead of "unknown
        // option". The message does not repeat the value.
        if (name == QLatin1String("--mqtt-password"))
            return fail(QStringLiteral("a password is never given on the command line (others can read it): "
                                       "put it in a file only you can read and give --mqtt-password-file FILE"));
        if (FlagOptions.contains(name)) {
            if (hasValue)
                return fail(QStringLiteral("%1 takes no value").arg(name));
        } else if (ValueOptions.contains(name)) {
            if (!hasValue) {
                if (i + 1 >= arguments.size())
                    return fail(QStringLiteral("%1 needs a value").arg(name));
                // Takes the next argument whatever it looks like, which is what lets "--csv -"
                // through, and moves i on so that the loop does not read the value as an option.
                value = arguments[++i];
            }
        } else if (name.startsWith(u'-') && name != QLatin1String("-")) {
            return fail(QStringLiteral("unknown option %1 (see --help)").arg(name));
        } else {
            return fail(QStringLiteral("unexpected argument \"%1\" (the device is given with --port)").arg(name));
        }
        // Handled before the duplicate test and left with continue, so it may be repeated; if the
        // same K comes twice, the later field wins.
        if (name == QLatin1String("--channel")) { // once per channel
            const qsizetype eq = value.indexOf(u'=');
            qint64 k = 0;
            // For "3=Force (N)" eq is 1 and k becomes 3, so index 2 is set below. The range 1 to 8
            // keeps k - 1 inside the eight entries of titles and units. A missing "=", an empty K
            // and an empty field are all refused.
            if (eq < 0 || !readInt(value.left(eq), 1, 8, k) || value.size() == eq + 1)
                return fail(QStringLiteral("--channel \"%1\" is not K=TITLE (UNIT; gain=G; offset=O) with K from 1 to 8")
                                .arg(value));
            const CsvChannelField field = ReadCsvChannelField(value.mid(eq + 1));
            o.titles[k - 1] = field.title;
            o.units[k - 1] = field.unit;
            continue;
        }
        // Names are compared after the split, so "--qos=1 --qos 0" is also a repeat. The set
        // serves again after the loop, to tell which options were really given from those left at
        // their defaults.
        if (seen.contains(name))
            return fail(QStringLiteral("%1 is given twice").arg(name));
        seen.insert(name);

        qint64 n = 0;
        if (name == QLatin1String("--help")) {
            o.help = true;
        } else if (name == QLatin1String("--version")) {
            o.version = true;
        } else if (name == QLatin1String("--quiet")) {
            o.quiet = true;
        } else if (name == QLatin1String("--no-reconnect")) {
            o.noReconnect = true;
        } else if (name == QLatin1String("--port")) {
            if (value.isEmpty())
                return fail(QStringLiteral("--port needs a device"));
            o.device = value;
        } else if (name == QLatin1String("--baud")) {
            if (!readInt(value, 50, 12'000'000, n))
                return fail(QStringLiteral("--baud \"%1\" is not a bit rate from 50 to 12000000").arg(value));
            o.baud = qint32(n);
        } else if (name == QLatin1String("--data-bits")) {
            if (!readInt(value, 5, 8, n))
                return fail(QStringLiteral("--data-bits \"%1\" is not 5, 6, 7 or 8").arg(value));
            // The cast needs TDataBits to run from 5 bits at 0 up to 8 bits at 3.
            o.dataBits = TDataBits(n - 5);
        } else if (name == QLatin1String("--parity")) {
            // The position in the list becomes the enum value, so the words must stay in the order
            // of TParityBits: "even" is 2, which LineSettingsText shows as E. The stop bits and
            // the flow control below are read the same way. Words are matched exactly, in lower
            // case.
            const qsizetype k = QStringList{"none", "odd", "even", "mark", "space"}.indexOf(value);
            if (k < 0)
                return fail(QStringLiteral("--parity \"%1\" is not none, odd, even, mark or space").arg(value));
            o.parity = TParityBits(k);
        } else if (name == QLatin1String("--stop-bits")) {
            const qsizetype k = QStringList{"1", "1.5", "2"}.indexOf(value);
            if (k < 0)
                return fail(QStringLiteral("--stop-bits \"%1\" is not 1, 1.5 or 2").arg(value));
            o.stopBits = TStopBits(k);
        } else if (name == QLatin1String("--flow")) {
            const qsizetype k = QStringList{"none", "rtscts", "xonxoff"}.indexOf(value);
            if (k < 0)
                return fail(QStringLiteral("--flow \"%1\" is not none, rtscts or xonxoff").arg(value));
            o.flow = LogFlow(k);
        } else if (name == QLatin1String("--csv") || name == QLatin1String("--raw")) {
            const bool csv = name == QLatin1String("--csv");
            const QString ext = csv ? QStringLiteral(".csv") : QStringLiteral(".bin");
            // Refuses names with nothing to put before the start time: an empty one, ".csv",
            // "logs/" and "logs/.csv" for --csv, and the same with ".bin" for --raw.
            if (value.isEmpty() || value == ext || value.endsWith(u'/') || value.endsWith(u'/' + ext))
                return fail(QStringLiteral("%1 needs a name for its files (NAME becomes NAME-<start time>%2)")
                                .arg(name, ext));
            if (!csv && value == QLatin1String("-"))
                return fail(QStringLiteral("only --csv writes to standard output; --raw needs a name"));
            (csv ? o.csvName : o.rawName) = value;
        } else if (name == QLatin1String("--mqtt")) {
            // ParseBrokerUrl reports a problem as text and success as an empty string, as
            // TopicPrefixProblem does for --topic.
            const QString why = ParseBrokerUrl(value, o.broker);
            if (!why.isEmpty())
                return fail(QStringLiteral("--mqtt \"%1\": %2").arg(value, why));
            o.mqtt = true;
        } else if (name == QLatin1String("--mqtt-user")) {
            o.mqttUser = value;
        } else if (name == QLatin1String("--mqtt-password-file")) {
            if (value.isEmpty())
                return fail(QStringLiteral("--mqtt-password-file needs a file"));
            o.passwordFile = value;
        } else if (name == QLatin1String("--cafile")) {
            o.caFile = value;
        } else if (name == QLatin1String("--certfile")) {
            o.certFile = value;
        } else if (name == QLatin1String("--keyfile")) {
            o.keyFile = value;
        } else if (name == QLatin1String("--topic")) {
            const QString why = TopicPrefixProblem(value);
            if (!why.isEmpty())
                return fail(QStringLiteral("--topic \"%1\": %2").arg(value, why));
            o.topicPrefix = value;
        } else if (name == QLatin1String("--qos")) {
            // Comparing the text first leaves only "0" and "1" for toInt, so forms such as "01"
            // are refused.
            if (value != QLatin1String("0") && value != QLatin1String("1"))
                return fail(QStringLiteral("--qos \"%1\" is not 0 or 1").arg(value));
            o.qos = value.toInt();
        } else if (name == QLatin1String("--format")) {
            if (value == QLatin1String("json"))
                o.format = PublishFormat::Json;
            else if (value == QLatin1String("influx"))
                o.format = PublishFormat::Influx;
            else
                return fail(QStringLiteral("--format \"%1\" is not json or influx").arg(value));
        } else if (name == QLatin1String("--mqtt-queue")) {
            o.queueBytes = ParseByteSize(value);
            // ParseByteSize's -1 is below the minimum too, so one comparison covers both
            // unreadable and too small sizes; --rotate-size relies on the same.
            if (o.queueBytes < 1024 * 1024)
                return fail(QStringLiteral("--mqtt-queue \"%1\" is not a size of at least 1M (K, M, G: powers of 1024)")
                                .arg(value));
        } else if (name == QLatin1String("--rotate-size")) {
            o.rotation.maxBytes = ParseByteSize(value);
            if (o.rotation.maxBytes < 4096)
                return fail(QStringLiteral("--rotate-size \"%1\" is not a size of at least 4K (K, M, G: powers of 1024)")
                                .arg(value));
        } else if (name == QLatin1String("--rotate-time")) {
            o.rotation.maxNs = ParseDuration(value);
            // Refuses -1 and also a plain zero such as "0s", because a zero maxNs is taken as no
            // rotation by time. In the same way --duration refuses 0, which stands for a run
            // without an end, and --count starts at 1.
            if (o.rotation.maxNs <= 0)
                return fail(QStringLiteral("--rotate-time \"%1\" is not a duration such as 30s, 15m, 2h or 1d").arg(value));
        } else if (name == QLatin1String("--duration")) {
            o.durationNs = ParseDuration(value);
            if (o.durationNs <= 0)
                return fail(QStringLiteral("--duration \"%1\" is not a duration such as 30s, 15m, 2h or 1d").arg(value));
        } else if (name == QLatin1String("--count")) {
            if (!readInt(value, 1, std::numeric_limits<qint64>::max(), n))
                return fail(QStringLiteral("--count \"%1\" is not a number of packets from 1").arg(value));
            o.count = quint64(n);
        }
    }

    // Leaves before the checks for required options, so that "--help" works alone. A malformed
    // argument anywhere on the line has still been reported by then.
    if (o.help || o.version)
        return r;
    if (o.device.isEmpty())
        return fail(QStringLiteral("--port DEVICE is missing"));
    if (o.csvName.isEmpty() && o.rawName.isEmpty() && !o.mqtt)
        return fail(QStringLiteral("nothing to write: give --csv, --raw or --mqtt"));
    // Looks at the names seen rather than the stored values, since an explicit "--qos 1" leaves
    // the same value as the default.
    for (const QString &option : MqttOptions)
        if (seen.contains(option) && !o.mqtt)
            return fail(QStringLiteral("%1 needs --mqtt").arg(option));
    for (const QString &option : {QStringLiteral("--cafile"), QStringLiteral("--certfile"), QStringLiteral("--keyfile")})
        if (seen.contains(option) && o.mqtt && !o.broker.tls)
            return fail(QStringLiteral("%1 needs an mqtts:// broker").arg(option));
    // Both empty or both filled is accepted; one without the other is refused.
    if (o.certFile.isEmpty() != o.keyFile.isEmpty())
        return fail(QStringLiteral("--certfile and --keyfile go together"));
    // True when at least one output is a named file. CSV on standard output does not count,
    // because it cannot be rotated.
    const bool files = !o.rawName.isEmpty() || (!o.csvName.isEmpty() && o.csvName != QLatin1String("-"));
    if ((o.rotation.maxBytes > 0 || o.rotation.maxNs > 0) && !files)
        return fail(QStringLiteral("--rotate-size and --rotate-time need a file output (--csv NAME or --raw NAME)"));
    // Has to wait until the loop is done, as the default is built from the device.
    if (o.mqtt && o.topicPrefix.isEmpty())
        o.topicPrefix = DefaultTopicPrefix(hostName, o.device);
    // With a rotation set, the check above has already made sure of a named file; as the CSV goes
    // to standard output, that file can only be the raw one, which the warning relies on.
    if (o.csvName == QLatin1String("-") && o.rotation.maxBytes + o.rotation.maxNs > 0)
        r.warnings << QStringLiteral("standard output is never rotated; the rotation applies to --raw");
    return r;
}

// Takes the password apart from the options, which carry only its file's path, so it can be called
// only once that file has been read. An empty password gives no warning, whatever the broker.
QString ClearPasswordWarning(const LogOptions &o, const QByteArray &password)
{
    if (!o.mqtt || password.isEmpty() || o.broker.tls || o.broker.IsLoopback())
        return {};
    return QStringLiteral("the password goes to %1 in the clear: use mqtts:// for a broker on another machine")
        .arg(o.broker.Text());
}

// The defaults named in this text are written out by hand and must be changed together with the
// initial values in LogOptions, and the limits together with the checks in ParseLogCommandLine.
QString LogUsage()
{
    return QStringLiteral(
        "Usage: varnel-log --port DEVICE [options]\n"
        "Records and publishes a Varnel board's packets without a window.\n"
        "\n"
        "The port:\n"
        "  --port DEVICE        a device path (/dev/serial/by-id/... survives replugging)\n"
        "                       or a name Varnel's Port list shows: \"Demo\" (the simulated\n"
        "                       board) or a published varnel-sim (its path, or sim0)\n"
        "  --baud N             bit/s, 50 to 12000000 (default 115200)\n"
        "  --data-bits 5-8      (default 8)\n"
        "  --parity P           none, odd, even, mark or space (default none)\n"
        "  --stop-bits S        1, 1.5 or 2 (default 1)\n"
        "  --flow F             none, rtscts or xonxoff (default none)\n"
        "Outputs (any combination):\n"
        "  --csv NAME           CSV recording in NAME-<start time>.csv; - for standard output\n"
        "  --raw NAME           every byte read, in NAME-<start time>.bin\n"
        "  --channel K=FIELD    channel K's title and unit as the CSV header says them:\n"
        "                       \"Force (N)\", \"Force (N; gain=10; offset=0)\" (value =\n"
        "                       gain x volts + offset); repeatable\n"
        "  --rotate-size N      a new file past N bytes (K, M, G: powers of 1024)\n"
        "  --rotate-time D      a new file every D (30s, 15m, 2h, 1d)\n"
        "  --mqtt URL           publish to mqtt://host[:port] or mqtts://host[:port]\n"
        "  --mqtt-user USER     the broker's user name\n"
        "  --mqtt-password-file FILE  the password, in a file only you can read\n"
        "                       (an empty file: no password)\n"
        "  --cafile FILE        the broker's CA (default: the system's)\n"
        "  --certfile FILE --keyfile FILE  a client certificate and its key\n"
        "  --topic PREFIX       topics PREFIX/packets and PREFIX/status\n"
        "                       (default varnel/<host>/<device>)\n"
        "  --qos 0|1            (default 1)\n"
        "  --format json|influx (default json)\n"
        "  --mqtt-queue N       batches held while the broker is away or slow (default 64M)\n"
        "The run:\n"
        "  --duration D         end after D (30s, 15m, 2h, 1d)\n"
        "  --count N            end after N packets\n"
        "  --quiet              no progress line\n"
        "  --no-reconnect       end (exit 1) when the device goes away\n"
        "  --help, --version\n"
        "Exit status: 0 stopped (signal, --duration, --count), 1 runtime error, 2 usage error.\n");
}
