/*
 * Tests a setup's JSON text and its reading and writing on disk. Unusual() builds a setup far from
 * the start values, SetupJson turns it into text, ReadSetupJson reads it back and compareSetups
 * checks the result. withValue swaps one value in that text, so a refusal row built with it
 * differs from a good setup in one place. A refused reading has no setup, and the tests then check
 * the facts in its problem. The file tests share one temporary folder, where each slot uses file
 * names of its own.
 */
#include "../HostileTarget.h"
#include "ReadOnlyFile.h"
#include "SetupFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// Lets the two enums be columns of a test table, where addColumn and QFETCH carry values by their
// metatype. The declarations have to stand at global scope, ahead of the data functions that use
// them.
Q_DECLARE_METATYPE(SetupProblem::Reason)
Q_DECLARE_METATYPE(SetupProblem::Want)

namespace {

// A setup with every value away from the start-up one.
Setup Unusual()
{
    Setup s;
    // The quotes in the name have to be escaped in the text. They also make withValue step over
    // escaped quotes when the row "port name a number" replaces this value.
    s.port.Port = QStringLiteral("/dev/serial/by-id/usb-Board \"A\"");
    // The choice and the number beside it are separate keys, and the rows spoil each alone: a
    // baudRate of 0 is not one of the choices (OneOf), a customBaudRate of 0 is a bad number
    // (Integer).
    s.port.BaudRate = TBaudRate::brCustom;
    s.port.CustomBaudRate = 921600;
    s.port.DataBits = TDataBits::dbSeven;
    s.port.StopBits = TStopBits::sbOne5StopBits;
    s.port.Parity = TParityBits::prMark;
    s.port.FlowControl = TFlowControl::fcHardware;

    // The first channel in the text. withValue changes the first place where a key occurs, so the
    // rows for colour, gain, filter and shown expect their problem at channels[0].
    PlotSettings::Channel force;
    force.title = QStringLiteral("Force (left); \u529b");
    force.color = QColor(1, 2, 3);
    force.unit = {QStringLiteral("N"), 10, -0.1};
    force.filter = {FilterKind::BandStop, 0, 60, 7, 1, 411.25};
    PlotSettings::Channel temp;
    temp.title = QStringLiteral("T\n\"x\"");
    // With an alpha of 40 the colour is not opaque, so a text form that kept only red, green and
    // blue would lose part of it.
    temp.color = QColor(10, 20, 30, 40);
    temp.unit = {QStringLiteral("\u00b0C"), 1e-7, 1e300};
    temp.filter = {FilterKind::LowPass, 0.1, 50, 1, 1, 0};
    // unknownKeysAreListed needs this channel hidden: it adds a key after each "shown": true, and
    // expects it in channels 0 and 2 but not in 1.
    temp.shown = false;
    PlotSettings::Channel avg;
    // An empty title is a value and has to stay empty. A title that is missing from the text is
    // another case: the second channel then becomes "Channel 2".
    avg.title = QString();
    avg.color = QColor(255, 255, 255);
    avg.filter = {FilterKind::MovingAverage, 0, 50, 1, 16, 0};
    // The indices run from 0 to 2. The row with trigger source 3 is refused because it is one past
    // the end; a fourth channel here would make that source exist.
    s.plot.channels = {force, temp, avg};
    s.plot.x = {-1e-300, 1234.5, false};
    // 0.30000000000000004 is the double just above 0.3 and takes 17 significant digits to write.
    // With 1e-300 and 1e300 elsewhere in this setup, the text has to cope with long fractions and
    // with large exponents.
    s.plot.y = {-0.1, 0.30000000000000004, true};
    s.plot.timeAxis = true;

    s.trigger = {true, 2, -0.25, TriggerSlope::Either, TriggerMode::Single, 1, 0.02, 100};
    s.publish = PublishSetup{QStringLiteral("mqtts://broker.lab:8883"), QStringLiteral("/etc/ssl/lab.pem"),
                             QStringLiteral("lab/board1"), PublishFormat::Influx, 0, QStringLiteral("me")};
    return s;
}

// Compares field by field, so that a failure points at the part that differs. A failed check
// returns from this helper only: the test is marked as failed, but the calling slot runs on.
void compareSetups(const Setup &a, const Setup &b)
{
    QCOMPARE(a.port, b.port);
    // The sizes come first because the loop indexes both lists by the count of `a`. If they
    // differ, the function returns here, before it could read past the end of `b`.
    QCOMPARE(a.plot.channels.size(), b.plot.channels.size());
    for (size_t k = 0; k < a.plot.channels.size(); ++k) {
        const PlotSettings::Channel &x = a.plot.channels[k], &y = b.plot.channels[k];
        QCOMPARE(x.title, y.title);
        // rgba() includes the alpha, so a colour that comes back opaque is noticed.
        QCOMPARE(x.color.rgba(), y.color.rgba());
        QVERIFY(x.unit == y.unit);
        QVERIFY(x.filter == y.filter);
        QCOMPARE(x.shown, y.shown);
    }
    // QCOMPARE takes two doubles as equal when they differ only by a tiny fraction of their size.
    // The round trip therefore compares the rewritten text byte by byte as well.
    for (auto axes : {std::pair{a.plot.x, b.plot.x}, std::pair{a.plot.y, b.plot.y}}) {
        QCOMPARE(axes.first.min, axes.second.min);
        QCOMPARE(axes.first.span, axes.second.span);
        QCOMPARE(axes.first.tracking, axes.second.tracking);
    }
    QCOMPARE(a.plot.timeAxis, b.plot.timeAxis);
    QVERIFY(a.trigger == b.trigger);
    QVERIFY(a.publish == b.publish);
}

// The unusual setup's text with one value replaced: `key` is the text up to
// and with the key, `value` what follows it instead of the written value.
QByteArray withValue(const QByteArray &key, const QByteArray &value)
{
    // The key has to occur in the text exactly as written there, with its quotes, the colon and
    // the space. When it occurs more than once, the first place counts: "span" is found in the x
    // axis, not in y.
    QByteArray json = SetupJson(Unusual());
    const qsizetype at = json.indexOf(key);
    Q_ASSERT(at >= 0);
    const qsizetype start = at + key.size();
    qsizetype end = start;
    int depth = 0;
    bool inText = false;
    // Looks for the end of the old value. Outside quotes and at depth 0, a comma or the closing
    // bracket of the enclosing object ends it. For "channels", the opening bracket raises the
    // depth to 1, so the commas between channels are passed; its own closing bracket brings the
    // depth back to 0, and the next comma or bracket stops the scan.
    for (; end < json.size(); ++end) {
        const char c = json[end];
        // Brackets and commas inside a text do not count. A backslash skips the character after
        // it, so in \"A\" neither quote ends the text.
        if (inText) {
            if (c == '\\')
                ++end;
            else if (c == '"')
                inText = false;
            continue;
        }
        if (c == '"')
            inText = true;
        else if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && depth-- == 0)
            break;
        else if (c == ',' && depth == 0)
            break;
    }
    // The character that stopped the scan stays, so the result is still well-formed JSON if
    // `value` is. White space between the old value and that character is dropped with the value.
    return json.left(start) + value + json.mid(end);
}

} // namespace

// Setup files over a real file system: what is written reads back as the
// same values and the same bytes; what is not a setup is refused with its
// facts, and nothing of it is taken.
class TestSetupFile : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots. If it fails, Qt Test skips them, so none works without the
    // folder.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void roundTripKeepsEveryValueAndByte();
    void missingKeysTakeStartValues();
    void refusals_data();
    void refusals();
    void unknownKeysAreListed();
    void hostileFiles_data();
    void hostileFiles();
    void writeReplacesOnlyWhole();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Lives as long as the test object, so a file made by one slot is still there for the next.
    // Nothing may create missing.json here, as one row depends on its absence.
    QTemporaryDir m_dir;
};

// Goes from setup to text, back to a setup and to text again. The comparison of values shows that
// nothing is lost in reading, and that of the bytes shows that saving a loaded file leaves it
// unchanged.
void TestSetupFile::roundTripKeepsEveryValueAndByte()
{
    const QByteArray json = SetupJson(Unusual());
    const SetupReading read = ReadSetupJson(json);
    QVERIFY2(read.setup, qPrintable(read.problem.key));
    QVERIFY(read.unknownKeys.isEmpty());
    compareSetups(*read.setup, Unusual());
    QCOMPARE(SetupJson(*read.setup), json);
    // No password is ever a key of the file.
    QVERIFY(!json.contains("password"));

    // Through the disk too.
    QCOMPARE(WriteSetupFile(path("round.json"), json).reason, SetupProblem::Reason::None);
    const SetupReading file = ReadSetupFile(path("round.json"));
    QVERIFY(file.setup);
    QCOMPARE(SetupJson(*file.setup), json);
}

void TestSetupFile::missingKeysTakeStartValues()
{
    // Parts can be missing at any level: the port, axes, trigger and publish as a whole, the
    // colour, unit and filter of a channel, or everything in a channel, as in the empty object.
    const SetupReading read = ReadSetupJson(R"({"varnelSetup": 1, "channels": [{"title": "Load"}, {}]})");
    QVERIFY(read.setup);
    const Setup &s = *read.setup;
    QCOMPARE(s.port, ComSetupChoice());
    QCOMPARE(s.plot.channels.size(), size_t(2));
    QCOMPARE(s.plot.channels[0].title, QStringLiteral("Load"));
    // The start title comes from the position in the list: index 1 gives "Channel 2".
    QCOMPARE(s.plot.channels[1].title, QStringLiteral("Channel 2"));
    QCOMPARE(s.plot.channels[1].color, QColor(255, 255, 0));
    QVERIFY(s.plot.channels[0].unit.IsVolts());
    QVERIFY(s.plot.channels[0].filter == FilterSettings());
    QCOMPARE(s.plot.x.span, 100.0);
    QCOMPARE(s.plot.y.min, -2.5);
    QVERIFY(s.trigger == TriggerSettings());
    // Publishing has no start values to fall back on. Without its key the setup has no publish
    // part at all.
    QVERIFY(!s.publish);

    // Without channels, the eight designed ones.
    const SetupReading bare = ReadSetupJson(R"({"varnelSetup": 1})");
    QVERIFY(bare.setup);
    QCOMPARE(bare.setup->plot.channels.size(), size_t(8));
    QCOMPARE(bare.setup->plot.channels[7].title, QStringLiteral("Channel 8"));
}

void TestSetupFile::refusals_data()
{
    using R = SetupProblem::Reason;
    using W = SetupProblem::Want;
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<SetupProblem::Reason>("reason");
    // One column serves two reasons. refusals() builds "line:column" from the problem for a syntax
    // error and compares the key path for a bad value; for the other reasons the key is not looked
    // at.
    QTest::addColumn<QString>("key"); // BadValue: the key; Syntax: "line:column"
    QTest::addColumn<SetupProblem::Want>("want");

    // Lines and columns count from 1, so even an empty text has a place to report.
    QTest::newRow("empty") << QByteArray() << R::Syntax << "1:1" << W::Text;
    QTest::newRow("a comma too many") << QByteArray("{\n  \"varnelSetup\": 1,\n  \"port\": {},\n}\n") << R::Syntax
                                      << "4:1" << W::Text;
    // The third line is 22 characters long. For a text that ends too soon, the place is its last
    // character, not one beyond it.
    QTest::newRow("cut short") << QByteArray("{\n  \"varnelSetup\": 1,\n  \"port\": {\"name\": \"x\"") << R::Syntax
                               << "3:22" << W::Text;
    // The x is the 30th character. Each of the two signs before it takes three bytes in UTF-8, so
    // a count of bytes would give 34.
    QTest::newRow("columns count characters")
        << QByteArray("{\"channels\": [{\"title\": \"\u529b\u529b\" x}]}") << R::Syntax << "1:30" << W::Text;
    QTest::newRow("an array") << QByteArray("[1]") << R::NotSetup << "" << W::Text;
    QTest::newRow("another program's JSON") << QByteArray(R"({"name": "x"})") << R::NotSetup << "" << W::Text;
    // A version above 1 has a reason of its own, while version 0 is treated as a bad value of the
    // key.
    QTest::newRow("a newer version") << QByteArray(R"({"varnelSetup": 2})") << R::NewerVersion << "" << W::Text;
    QTest::newRow("version 0") << QByteArray(R"({"varnelSetup": 0})") << R::BadValue << "varnelSetup"
                               << W::Integer;

    QTest::newRow("bit rate 0") << withValue("\"baudRate\": ", "0") << R::BadValue << "port.baudRate" << W::OneOf;
    QTest::newRow("custom rate 0") << withValue("\"customBaudRate\": ", "0") << R::BadValue
                                   << "port.customBaudRate" << W::Integer;
    QTest::newRow("custom rate not whole") << withValue("\"customBaudRate\": ", "9600.5") << R::BadValue
                                           << "port.customBaudRate" << W::Integer;
    QTest::newRow("9 data bits") << withValue("\"dataBits\": ", "9") << R::BadValue << "port.dataBits" << W::OneOf;
    QTest::newRow("stop bits as text") << withValue("\"stopBits\": ", "\"one\"") << R::BadValue
                                       << "port.stopBits" << W::OneOf;
    // The trailing space matters: names are matched exactly, without trimming.
    QTest::newRow("unknown parity") << withValue("\"parity\": ", "\"Odd \"") << R::BadValue << "port.parity"
                                    << W::OneOf;
    QTest::newRow("port name a number") << withValue("\"name\": ", "3") << R::BadValue << "port.name" << W::Text;
    QTest::newRow("channels an object") << withValue("\"channels\": ", "{}") << R::BadValue << "channels"
                                        << W::Array;
    QTest::newRow("a channel a number") << withValue("\"channels\": ", "[1]") << R::BadValue << "channels[0]"
                                        << W::Object;
    QTest::newRow("a bad colour") << withValue("\"color\": ", "\"#12345\"") << R::BadValue << "channels[0].color"
                                  << W::Color;
    // QColor itself knows colour names such as "red". The file format does not take them, so the
    // reader cannot hand the text to QColor unchecked.
    QTest::newRow("a colour by name") << withValue("\"color\": ", "\"red\"") << R::BadValue
                                      << "channels[0].color" << W::Color;
    QTest::newRow("gain 0") << withValue("\"gain\": ", "0") << R::BadValue << "channels[0].unit.gain"
                            << W::Number;
    QTest::newRow("an unknown filter") << withValue("\"kind\": ", "\"notch\"") << R::BadValue
                                       << "channels[0].filter.kind" << W::OneOf;
    QTest::newRow("mains 55 Hz") << withValue("\"mainsHz\": ", "55") << R::BadValue << "channels[0].filter.mainsHz"
                                 << W::OneOf;
    QTest::newRow("harmonic 0") << withValue("\"harmonics\": ", "0") << R::BadValue
                                << "channels[0].filter.harmonics" << W::Integer;
    // Channel 0's band-stop keeps a cut-off of 0, which a low-pass cannot have.
    QTest::newRow("low-pass at 0 Hz") << SetupJson(Unusual()).replace("\"kind\": \"bandStop\"", "\"kind\": \"lowPass\"")
                                      << R::BadValue << "channels[0].filter.cutoffHz" << W::Number;
    QTest::newRow("shown as text") << withValue("\"shown\": ", "\"yes\"") << R::BadValue << "channels[0].shown"
                                   << W::Boolean;
    QTest::newRow("span 0") << withValue("\"span\": ", "0") << R::BadValue << "axes.x.span" << W::Number;
    QTest::newRow("min as text") << withValue("\"min\": ", "\"-1\"") << R::BadValue << "axes.x.min" << W::Number;
    QTest::newRow("trigger on a channel not there") << withValue("\"source\": ", "3") << R::BadValue
                                                    << "trigger.source" << W::Integer;
    QTest::newRow("trigger beyond the view") << withValue("\"position\": ", "1.5") << R::BadValue
                                             << "trigger.position" << W::Number;
    QTest::newRow("negative hysteresis") << withValue("\"hysteresis\": ", "-1") << R::BadValue
                                         << "trigger.hysteresis" << W::Number;
    QTest::newRow("unknown slope") << withValue("\"slope\": ", "\"up\"") << R::BadValue << "trigger.slope"
                                   << W::OneOf;
    QTest::newRow("QoS 2") << withValue("\"qos\": ", "2") << R::BadValue << "publish.qos" << W::Integer;
    QTest::newRow("a broker that is no address") << withValue("\"broker\": ", "\"http://broker.lab\"") << R::BadValue
                                                 << "publish.broker" << W::Broker;
    QTest::newRow("a topic with a wildcard") << withValue("\"topicPrefix\": ", "\"lab/#\"") << R::BadValue
                                             << "publish.topicPrefix" << W::Topic;
    QTest::newRow("unknown format") << withValue("\"format\": ", "\"csv\"") << R::BadValue << "publish.format"
                                    << W::OneOf;
}

void TestSetupFile::refusals()
{
    QFETCH(QByteArray, json);
    QFETCH(SetupProblem::Reason, reason);
    QFETCH(QString, key);
    QFETCH(SetupProblem::Want, want);
    const SetupReading read = ReadSetupJson(json);
    QVERIFY(!read.setup);
    QCOMPARE(read.problem.reason, reason);
    // Unknown keys belong to an accepted setup. A refused text reports none, not even the one that
    // holds nothing but "name".
    QVERIFY(read.unknownKeys.isEmpty());
    if (reason == SetupProblem::Reason::Syntax) {
        QCOMPARE(QStringLiteral("%1:%2").arg(read.problem.line).arg(read.problem.column), key);
        QVERIFY(!read.problem.text.isEmpty());
    } else if (reason == SetupProblem::Reason::BadValue) {
        QCOMPARE(read.problem.key, key);
        QCOMPARE(read.problem.want, want);
        QVERIFY(!read.problem.found.isEmpty());
    }
}

void TestSetupFile::unknownKeysAreListed()
{
    QByteArray json = SetupJson(Unusual());
    // The replacements depend on the writer's exact spacing. If that changed, they would find
    // nothing to replace and the list of keys below would come out too short.
    json.replace("\"varnelSetup\": 1,", "\"varnelSetup\": 1, \"comment\": \"mine\",");
    json.replace("\"shown\": true", "\"shown\": true, \"colour\": \"red\"");
    json.replace("\"user\": \"me\"", "\"user\": \"me\", \"password\": \"secret\"");
    const SetupReading read = ReadSetupJson(json);
    QVERIFY(read.setup);
    QStringList keys = read.unknownKeys;
    // Sorted because the order in which the reader lists the keys is not part of what is tested.
    keys.sort();
    QCOMPARE(keys, QStringList({"channels[0].colour", "channels[2].colour", "comment", "publish.password"}));
    compareSetups(*read.setup, Unusual());
}

void TestSetupFile::hostileFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<SetupProblem::Reason>("reason");
    QTest::addColumn<int>("detail"); // the errno, or the kind of file

    using R = SetupProblem::Reason;
    QTest::newRow("missing") << "missing" << R::CannotOpen << ENOENT;
    QTest::newRow("a FIFO") << "fifo" << R::NotRegular << int(ReadOnlyFile::Kind::Fifo);
    QTest::newRow("a folder") << "folder" << R::NotRegular << int(ReadOnlyFile::Kind::Directory);
    QTest::newRow("a device") << "zero" << R::NotRegular << int(ReadOnlyFile::Kind::Device);
    QTest::newRow("a link loop") << "loop" << R::CannotOpen << ELOOP;
    // The detail is unused here: the size in the problem is checked against the limit instead.
    QTest::newRow("too large") << "large" << R::TooLarge << 0;
}

void TestSetupFile::hostileFiles()
{
    QFETCH(QString, kind);
    QFETCH(SetupProblem::Reason, reason);
    QFETCH(int, detail);

    const QString name = path(kind + QStringLiteral(".json"));
    // The helper makes the kinds it knows, and the FIFO and the large file are made here. For
    // "missing" nothing is made, which is the point of that row.
    if (IsHostileTarget(kind)) {
        QVERIFY(MakeHostileTarget(kind, name));
    } else if (kind == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    } else if (kind == u"large") {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(MaxSetupBytes + 1)); // sparse: no disk needed
    }

    // A FIFO without a writer would hold a blocking open for ever.
    const SetupReading read = ReadSetupFile(name);
    QVERIFY(!read.setup);
    QCOMPARE(read.problem.reason, reason);
    if (reason == SetupProblem::Reason::CannotOpen)
        QCOMPARE(read.problem.error, detail);
    if (reason == SetupProblem::Reason::NotRegular)
        QCOMPARE(read.problem.kind, detail);
    if (reason == SetupProblem::Reason::TooLarge)
        QCOMPARE(read.problem.size, MaxSetupBytes + 1);

    // Nor is a setup written in its place.
    if (kind != u"missing" && kind != u"large") {
        const SetupProblem wrote = WriteSetupFile(name, SetupJson(Setup()));
        QVERIFY(wrote.reason == SetupProblem::Reason::NotRegular || wrote.reason == SetupProblem::Reason::CannotWrite);
        if (kind == u"loop")
            QCOMPARE(wrote.error, ELOOP);
        if (kind == u"folder" || kind == u"fifo")
            QCOMPARE(wrote.kind, detail);
    }
}

void TestSetupFile::writeReplacesOnlyWhole()
{
    // Through a link, the file it leads to is replaced and the link stays.
    const QString target = path("target.json"), link = path("link.json");
    // WriteSetupFile takes the bytes as they are: "old" is not a setup and is written all the
    // same.
    QCOMPARE(WriteSetupFile(target, "old").reason, SetupProblem::Reason::None);
    QVERIFY(QFile::link(target, link));
    const QByteArray json = SetupJson(Unusual());
    QCOMPARE(WriteSetupFile(link, json).reason, SetupProblem::Reason::None);
    QVERIFY(QFileInfo(link).isSymLink());
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), json);

    // A folder that cannot be written keeps what it has.
    const QString locked = path("locked");
    QVERIFY(QDir().mkpath(locked));
    QVERIFY(QFile::copy(target, locked + QStringLiteral("/setup.json")));
    // Without write permission on the folder no file can be created or renamed in it. The copy
    // above has to be made before this.
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    // Root is not held back by the permission bits, so the write would succeed and the check would
    // be meaningless.
    if (::geteuid() != 0) {
        const SetupProblem p = WriteSetupFile(locked + QStringLiteral("/setup.json"), "new");
        QCOMPARE(p.reason, SetupProblem::Reason::CannotWrite);
        QVERIFY(!p.text.isEmpty());
        QFile kept(locked + QStringLiteral("/setup.json"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), json);
    }
    // The owner needs write permission again, or the temporary folder could not delete the file in
    // here when it is removed.
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QTEST_GUILESS_MAIN(TestSetupFile)
#include "tst_setupfile.moc"
