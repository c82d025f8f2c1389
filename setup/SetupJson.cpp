/*
 * Turns a Setup into JSON text and back. Writing builds the text from the inside out: small
 * helpers return finished JSON fragments, and block and line join them into objects. Reading
 * parses the whole text first, then wraps each object in a Section, which lists unknown keys and
 * checks each value it is asked for. A value that breaks its rule throws Refused, which
 * ReadSetupJson catches and turns into the result's problem. Channels have to be read before the
 * trigger, whose source is checked against their count.
 */
#include "SetupJson.h"

#include "ChannelFilter.h"

#include "BrokerUrl.h"
#include "ChannelLooks.h"
#include "PlotModel.h"
#include "TopicPrefix.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// The names the file uses for the enumerations, in enumeration order.
const QStringList FilterNames = {QStringLiteral("none"), QStringLiteral("lowPass"), QStringLiteral("highPass"),
                                 QStringLiteral("bandStop"), QStringLiteral("movingAverage")};
// The writer indexes these lists with the enumerator and the reader casts the found index back, so
// a name inserted or moved without the same change in the enumeration gives existing files another
// meaning.
const QStringList SlopeNames = {QStringLiteral("rising"), QStringLiteral("falling"), QStringLiteral("either")};
const QStringList ModeNames = {QStringLiteral("auto"), QStringLiteral("normal"), QStringLiteral("single")};
const QStringList FormatNames = {QStringLiteral("json"), QStringLiteral("influx")};

// ---- Writing -------------------------------------------------------------

QByteArray number(double v)
{
    // Without a precision, to_chars gives the shortest text that reads back to the same double, so
    // 0.1 stays 0.1, and it ignores the locale, so the decimal sign is always a point. 64 bytes
    // are ample for that form, which is why the error code is not looked at.
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return QByteArray(buffer, end - buffer);
}

// Wraps the string in a one-element array to borrow Qt's escaping. For the letter a the array is 5
// bytes, and mid(1, 3) leaves the letter with its two quotes.
QByteArray text(const QString &s)
{
    // Qt's writer escapes as JSON needs; only the brackets go.
    const QByteArray array = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray boolean(bool b)
{
    return b ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

using Members = std::vector<std::pair<const char *, QByteArray>>;

QByteArray pad(int depth)
{
    return QByteArray(depth * 2, ' ');
}

// One member a line, for the sections.
QByteArray block(const Members &members, int depth)
{
    // Values must already be JSON text, and keys go in unescaped, so they have to be plain
    // literals. depth is the level of the closing brace: at depth 1 the members are indented by
    // four spaces and the brace by two. The opening brace gets no indent because it follows a key
    // or padding the caller wrote.
    QByteArray out = "{\n";
    for (size_t i = 0; i < members.size(); ++i)
        out += pad(depth + 1) + '"' + members[i].first + "\": " + members[i].second
               + (i + 1 < members.size() ? ",\n" : "\n");
    return out + pad(depth) + '}';
}

// All on one line, for the small values inside them.
QByteArray line(const Members &members)
{
    QByteArray out = "{";
    // The separator goes before each member but the first, so no comma is left at the end, which
    // JSON would not allow.
    for (size_t i = 0; i < members.size(); ++i)
        out += QByteArray(i ? ", \"" : "\"") + members[i].first + "\": " + members[i].second;
    return out + '}';
}

QByteArray colorText(const QColor &c)
{
    // The alpha is written only when the colour is not opaque: solid red is #ff0000,
    // half-transparent red #80ff0000. Section::Color takes both lengths.
    return text(c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb));
}

QByteArray portJson(const ComSetupChoice &p)
{
    // The custom baud rate has no number of its own, so its text is written instead; OneOf reads
    // either form. customBaudRate is written even when a standard rate is chosen, so it survives a
    // save. stopBits goes in without quotes, which holds only while its ComText is itself a valid
    // JSON number.
    return block({{"name", text(p.Port)},
                  {"baudRate", p.BaudRate == TBaudRate::brCustom ? text(ComText(p.BaudRate))
                                                                 : number(BaudRateValue(p.BaudRate, 0))},
                  {"customBaudRate", number(p.CustomBaudRate)},
                  {"dataBits", number(DataBitsValue(p.DataBits))},
                  {"stopBits", ComText(p.StopBits).toLatin1()},
                  {"parity", text(ComText(p.Parity))},
                  {"flowControl", text(ComText(p.FlowControl))}},
                 1);
}

QByteArray channelJson(const PlotSettings::Channel &c)
{
    // Every filter field is written, whatever the kind, so values the present kind does not use
    // are kept for a later change of kind. The channel's source is left out.
    const FilterSettings &f = c.filter;
    return block({{"title", text(c.title)},
                  {"color", colorText(c.color)},
                  {"unit", line({{"symbol", text(c.unit.symbol)},
                                 {"gain", number(c.unit.gain)},
                                 {"offset", number(c.unit.offset)}})},
                  {"filter", line({{"kind", text(FilterNames.value(int(f.kind)))},
                                   {"cutoffHz", number(f.cutoffHz)},
                                   {"mainsHz", number(f.mainsHz)},
                                   {"harmonics", number(f.harmonics)},
                                   {"length", number(f.length)},
                                   {"rateHz", number(f.rateHz)}})},
                  {"shown", boolean(c.shown)}},
                 2);
}

QByteArray axisJson(const PlotSettings::Axis &a)
{
    return line({{"min", number(a.min)}, {"span", number(a.span)}, {"tracking", boolean(a.tracking)}});
}

QByteArray triggerJson(const TriggerSettings &t)
{
    // An unset hysteresis is written as null rather than 0, because 0 is a value the reader
    // accepts as a setting.
    return block({{"on", boolean(t.on)},
                  {"source", number(t.source)},
                  {"level", number(t.level)},
                  {"slope", text(SlopeNames.value(int(t.slope)))},
                  {"mode", text(ModeNames.value(int(t.mode)))},
                  {"position", number(t.position)},
                  {"hysteresis", t.hysteresis ? number(*t.hysteresis) : QByteArrayLiteral("null")},
                  {"holdoff", number(t.holdoff)}},
                 1);
}

QByteArray publishJson(const PublishSetup &p)
{
    return block({{"broker", text(p.broker)},
                  {"caFile", text(p.caFile)},
                  {"topicPrefix", text(p.topicPrefix)},
                  {"format", text(FormatNames.value(int(p.format)))},
                  {"qos", number(p.qos)},
                  {"user", text(p.user)}},
                 1);
}

// ---- Reading -------------------------------------------------------------

struct Refused {
    // Carries a refusal from any depth of the readers straight to ReadSetupJson, so they can
    // return plain values without passing errors along.
    SetupProblem problem;
};

QString valueText(const QJsonValue &v)
{
    // A long text is named by its start.
    constexpr qsizetype Longest = 60;
    // The text is cut before it is quoted, so an escape sequence is never split. chopped(1) then
    // takes off the closing quote to make room for the dots: 61 characters show as the first 60
    // and three dots, while 60 are shown whole.
    if (v.isString() && v.toString().size() > Longest)
        return QString::fromUtf8(text(v.toString().left(Longest))).chopped(1) + QStringLiteral("...\"");
    if (v.isString())
        return QString::fromUtf8(text(v.toString()));
    if (v.isDouble())
        return QString::fromLatin1(number(v.toDouble()));
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isNull())
        return QStringLiteral("null");
    return v.isArray() ? QStringLiteral("an array") : QStringLiteral("an object");
}

// What a number may be.
struct Range {
    // An absent bound sets no limit. Both bounds are themselves allowed, except low when lowOpen
    // is set.
    std::optional<double> low, high;
    bool lowOpen = false;
    bool nonZero = false;
    bool integer = false;
    // Only passed on to the report. Number itself refuses null, so readTrigger tests for null
    // before it calls Number.
    bool orNull = false;
};

// One object of the file: its known keys, read with their rules; the others
// are listed as unknown when it is opened.
class Section {
public:
    // Constructing a Section is what reports its unknown keys, so known must name every key the
    // reader later asks for. unknown is one list shared by all sections of a reading; an empty
    // object adds nothing to it.
    Section(const QJsonObject &object, QString path, QStringList &unknown, const QStringList &known)
        : m_object(object), m_path(std::move(path))
    {
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!known.contains(it.key()))
                unknown << where(it.key());
    }

    // Path channels[0].unit and key gain give channels[0].unit.gain. The top section has an empty
    // path, so its keys get no leading dot.
    QString where(const QString &key) const { return m_path.isEmpty() ? key : m_path + u'.' + key; }
    bool Has(const char *key) const { return m_object.contains(QLatin1String(key)); }
    QJsonValue Value(const char *key) const { return m_object.value(QLatin1String(key)); }

    // Adds the reason, the key's path and the offending value to the rule the caller has filled
    // in. It never returns, so code after a failed check can rely on the value being good.
    [[noreturn]] void Refuse(const char *key, SetupProblem p) const
    {
        p.reason = SetupProblem::Reason::BadValue;
        p.key = where(QLatin1String(key));
        p.found = valueText(Value(key));
        throw Refused{std::move(p)};
    }
    static SetupProblem want(SetupProblem::Want w)
    {
        SetupProblem p;
        p.want = w;
        return p;
    }

    bool Boolean(const char *key, bool fallback) const
    {
        if (!Has(key))
            return fallback;
        if (!Value(key).isBool())
            Refuse(key, want(SetupProblem::Want::Boolean));
        return Value(key).toBool();
    }

    QString Text(const char *key, const QString &fallback) const
    {
        if (!Has(key))
            return fallback;
        if (!Value(key).isString())
            Refuse(key, want(SetupProblem::Want::Text));
        return Value(key).toString();
    }

    // A missing key returns the fallback without testing it against the range; a key that is
    // present must pass every rule.
    double Number(const char *key, double fallback, const Range &r = {}) const
    {
        if (!Has(key))
            return fallback;
        const QJsonValue v = Value(key);
        const double x = v.toDouble();
        const bool ok = v.isDouble() && std::isfinite(x) && (!r.integer || std::floor(x) == x)
                        && (!r.low || (r.lowOpen ? x > *r.low : x >= *r.low)) && (!r.high || x <= *r.high)
                        && (!r.nonZero || x != 0);
        if (!ok) {
            SetupProblem p = want(r.integer ? SetupProblem::Want::Integer : SetupProblem::Want::Number);
            p.low = r.low;
            p.high = r.high;
            p.lowOpen = r.lowOpen;
            p.nonZero = r.nonZero;
            p.orNull = r.orNull;
            Refuse(key, p);
        }
        return x;
    }
    int Integer(const char *key, int fallback, int low, int high) const
    {
        // The bounds are ints and the value must be whole, so the cast loses nothing: 1.0 is read
        // as 1, while 1.5 is refused. The last true sets Range::integer.
        return int(Number(key, fallback, {double(low), double(high), false, false, true}));
    }

    // The index in names of the key's text (or number, for numeric names).
    int OneOf(const char *key, int fallback, const QStringList &names) const
    {
        // The fallback is an index too, not a name. A number is turned into text the way the
        // writer does it, so 60 and the text "60" both find index 1 in the list 50, 60.
        if (!Has(key))
            return fallback;
        const QJsonValue v = Value(key);
        const QString name = v.isString() ? v.toString()
                             : v.isDouble() && std::isfinite(v.toDouble()) ? QString::fromLatin1(number(v.toDouble()))
                                                                           : QString();
        // A bool, null, array or object goes straight to -1, so it is refused without a search for
        // the empty name.
        const int at = v.isString() || v.isDouble() ? int(names.indexOf(name)) : -1;
        if (at < 0) {
            SetupProblem p = want(SetupProblem::Want::OneOf);
            p.names = names;
            Refuse(key, p);
        }
        return at;
    }

    QColor Color(const char *key, const QColor &fallback) const
    {
        if (!Has(key))
            return fallback;
        // Checked before QColor sees the text, since QColor would also take colour names and
        // shorter hex forms that are not part of the format. With eight digits the first two are
        // the alpha.
        static const QRegularExpression hex(QStringLiteral("^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
        const QJsonValue v = Value(key);
        if (!v.isString() || !hex.match(v.toString()).hasMatch())
            Refuse(key, want(SetupProblem::Want::Color));
        return QColor::fromString(v.toString());
    }

    QJsonObject Object(const char *key) const
    {
        // A missing key gives an empty object, so a Section made from it answers with fallbacks
        // throughout. A key that is present but null is refused.
        if (Has(key) && !Value(key).isObject())
            Refuse(key, want(SetupProblem::Want::Object));
        return Value(key).toObject();
    }

    QJsonArray Array(const char *key, int most) const
    {
        // Exactly most entries are still accepted. The limit goes into high for the report, and a
        // missing key gives an empty array.
        if (Has(key) && (!Value(key).isArray() || Value(key).toArray().size() > most)) {
            SetupProblem p = want(SetupProblem::Want::Array);
            p.high = most;
            Refuse(key, p);
        }
        return Value(key).toArray();
    }

private:
    QJsonObject m_object;
    QString m_path;
};

ComSetupChoice readPort(const Section &top, QStringList &unknown)
{
    const Section s(top.Object("port"), QStringLiteral("port"), unknown,
                    {"name", "baudRate", "customBaudRate", "dataBits", "stopBits", "parity", "flowControl"});
    // The default ComSetupChoice supplies each fallback. OneOf's index is cast straight to the
    // enumeration, so each list of texts must stay in the order of its enumeration.
    ComSetupChoice p;
    p.Port = s.Text("name", p.Port);
    p.BaudRate = TBaudRate(s.OneOf("baudRate", int(p.BaudRate), BaudRateTexts()));
    // Checked against its limits even when baudRate is a standard rate, so a bad custom rate
    // refuses the setup either way.
    p.CustomBaudRate = s.Integer("customBaudRate", p.CustomBaudRate, MinCustomBaudRate, MaxCustomBaudRate);
    p.DataBits = TDataBits(s.OneOf("dataBits", int(p.DataBits), DataBitsTexts()));
    p.StopBits = TStopBits(s.OneOf("stopBits", int(p.StopBits), StopBitsTexts()));
    p.Parity = TParityBits(s.OneOf("parity", int(p.Parity), ParityTexts()));
    p.FlowControl = TFlowControl(s.OneOf("flowControl", int(p.FlowControl), FlowControlTexts()));
    return p;
}

// What the plot starts with: the designed channels and axes.
PlotSettings startPlot()
{
    // Taken from a freshly made model, so the starting values are not repeated here. Sources are
    // not part of a setup, hence -1 for each channel.
    PlotSettings s = PlotSettings::From(PlotModel());
    for (PlotSettings::Channel &c : s.channels)
        c.source = -1;
    return s;
}

PlotSettings::Channel readChannel(const QJsonValue &value, int k, QStringList &unknown)
{
    // k counts from 0 in the path but from 1 in the default title, so channels[0] without a title
    // becomes Channel 1.
    const QString path = QStringLiteral("channels[%1]").arg(k);
    // An array element has no key that Section::Refuse could look up, so the problem is filled in
    // by hand with the element's own path as its key.
    if (!value.isObject()) {
        SetupProblem p;
        p.reason = SetupProblem::Reason::BadValue;
        p.key = path;
        p.found = valueText(value);
        p.want = SetupProblem::Want::Object;
        throw Refused{p};
    }
    const Section s(value.toObject(), path, unknown, {"title", "color", "unit", "filter", "shown"});
    PlotSettings::Channel c;
    c.title = s.Text("title", QStringLiteral("Channel %1").arg(k + 1));
    c.color = s.Color("color", ChannelLooks::DesignedColor(k));
    const Section unit(s.Object("unit"), path + QStringLiteral(".unit"), unknown, {"symbol", "gain", "offset"});
    c.unit.symbol = unit.Text("symbol", c.unit.symbol);
    // The last true sets nonZero: a gain of 0 is refused, while negative gains are allowed.
    c.unit.gain = unit.Number("gain", c.unit.gain, {{}, {}, false, true});
    c.unit.offset = unit.Number("offset", c.unit.offset);
    const Section filter(s.Object("filter"), path + QStringLiteral(".filter"), unknown,
                         {"kind", "cutoffHz", "mainsHz", "harmonics", "length", "rateHz"});
    FilterSettings &f = c.filter;
    f.kind = FilterKind(filter.OneOf("kind", int(f.kind), FilterNames));
    // A low- or high-pass needs its cut-off; the others keep theirs unused.
    const bool needsCutoff = f.kind == FilterKind::LowPass || f.kind == FilterKind::HighPass;
    // The limit depends on the kind just read, so kind must come first: a cut-off of 0 is refused
    // for a low-pass but accepted for a moving average.
    f.cutoffHz = filter.Number("cutoffHz", f.cutoffHz, {0.0, {}, needsCutoff});
    // Number hands back its fallback when the key is missing, so without this test a low- or
    // high-pass would quietly run with a default cut-off.
    if (needsCutoff && !filter.Has("cutoffHz"))
        filter.Refuse("cutoffHz", [] {
            SetupProblem p;
            p.want = SetupProblem::Want::Number;
            p.low = 0;
            p.lowOpen = true;
            return p;
        }());
    // OneOf works in indices, so the default frequency is turned into an index on the way in and
    // the result into a frequency on the way out: 0 stands for 50 and 1 for 60.
    f.mainsHz = filter.OneOf("mainsHz", f.mainsHz == 60 ? 1 : 0, {QStringLiteral("50"), QStringLiteral("60")}) == 1
                    ? 60
                    : 50;
    f.harmonics = filter.Integer("harmonics", f.harmonics, 1, ChannelFilter::MaxHarmonics);
    f.length = filter.Integer("length", f.length, 1, ChannelFilter::MaxLength);
    f.rateHz = filter.Number("rateHz", f.rateHz, {0.0, {}});
    c.shown = s.Boolean("shown", c.shown);
    return c;
}

// a arrives holding the starting axis, and each key replaces one field, so an axis that gives only
// min keeps its starting span and tracking. A span has to be greater than 0.
PlotSettings::Axis readAxis(const Section &axes, const char *key, PlotSettings::Axis a, QStringList &unknown)
{
    const Section s(axes.Object(key), axes.where(QLatin1String(key)), unknown, {"min", "span", "tracking"});
    a.min = s.Number("min", a.min);
    a.span = s.Number("span", a.span, {0.0, {}, true});
    a.tracking = s.Boolean("tracking", a.tracking);
    return a;
}

TriggerSettings readTrigger(const Section &top, int channels, QStringList &unknown)
{
    const Section s(top.Object("trigger"), QStringLiteral("trigger"), unknown,
                    {"on", "source", "level", "slope", "mode", "position", "hysteresis", "holdoff"});
    TriggerSettings t;
    t.on = s.Boolean("on", t.on);
    // With four channels the source may be 0 to 3. With none, max keeps the upper bound at 0
    // instead of -1, so 0 is still accepted.
    t.source = s.Integer("source", t.source, 0, std::max(0, channels - 1));
    t.level = s.Number("level", t.level);
    t.slope = TriggerSlope(s.OneOf("slope", int(t.slope), SlopeNames));
    t.mode = TriggerMode(s.OneOf("mode", int(t.mode), ModeNames));
    t.position = s.Number("position", t.position, {0.0, 1.0});
    // null: none (the trigger picks one when armed).
    if (s.Has("hysteresis") && !s.Value("hysteresis").isNull())
        t.hysteresis = s.Number("hysteresis", 0, {0.0, {}, false, false, false, true});
    else
        t.hysteresis.reset();
    t.holdoff = s.Number("holdoff", t.holdoff, {0.0, {}});
    return t;
}

std::optional<PublishSetup> readPublish(const Section &top, QStringList &unknown)
{
    // Missing and empty differ: without the key nothing has been chosen, while an empty object
    // gives a PublishSetup with the local broker and the other defaults.
    if (!top.Has("publish"))
        return std::nullopt;
    const Section s(top.Object("publish"), QStringLiteral("publish"), unknown,
                    {"broker", "caFile", "topicPrefix", "format", "qos", "user"});
    PublishSetup p;
    p.broker = s.Text("broker", QStringLiteral("mqtt://localhost:1883"));
    // Filled by the parser but not used further, as the call is made only for its verdict. The
    // setup keeps the broker as the text it was given.
    BrokerUrl url;
    if (const QString why = ParseBrokerUrl(p.broker.trimmed(), url); !why.isEmpty()) {
        SetupProblem bad = Section::want(SetupProblem::Want::Broker);
        bad.text = why;
        s.Refuse("broker", bad);
    }
    p.caFile = s.Text("caFile", p.caFile);
    p.topicPrefix = s.Text("topicPrefix", p.topicPrefix);
    // Only a prefix present in the text can be refused; when the key is missing, the default
    // stands whatever the check says of it.
    if (const QString why = TopicPrefixProblem(p.topicPrefix); s.Has("topicPrefix") && !why.isEmpty()) {
        SetupProblem bad = Section::want(SetupProblem::Want::Topic);
        bad.text = why;
        s.Refuse("topicPrefix", bad);
    }
    p.format = PublishFormat(s.OneOf("format", int(p.format), FormatNames));
    p.qos = s.Integer("qos", p.qos, 0, 1);
    p.user = s.Text("user", p.user);
    return p;
}

// Line and column (from 1, in characters) of the byte at offset.
std::pair<int, int> position(const QByteArray &json, qsizetype offset)
{
    // The caller passes Qt's offset less one, which can be -1, so it is brought back into the text
    // before the view is taken.
    offset = std::clamp<qsizetype>(offset, 0, json.size());
    const QByteArrayView before(json.constData(), offset);
    const int line = int(before.count('\n')) + 1;
    const qsizetype start = before.lastIndexOf('\n') + 1;
    // Decoded before counting, so an accented letter that takes two bytes in UTF-8 moves the
    // column by one.
    const int column = int(QString::fromUtf8(before.sliced(start)).size()) + 1;
    return {line, column};
}

} // namespace

QByteArray SetupJson(const Setup &setup)
{
    // The array is put together by hand because its elements are blocks of several lines. Each
    // starts at pad(2), matching the depth channelJson closes at, and an empty list becomes a
    // plain pair of brackets.
    QByteArray channels = "[";
    for (size_t k = 0; k < setup.plot.channels.size(); ++k)
        channels += (k ? ",\n" : "\n") + pad(2) + channelJson(setup.plot.channels[k]);
    channels += setup.plot.channels.empty() ? "]" : "\n" + pad(1) + ']';

    Members top{{"varnelSetup", number(SetupVersion)},
                {"port", portJson(setup.port)},
                {"channels", channels},
                {"axes", block({{"x", axisJson(setup.plot.x)},
                                {"y", axisJson(setup.plot.y)},
                                {"timeAxis", boolean(setup.plot.timeAxis)}},
                               1)},
                {"trigger", triggerJson(setup.trigger)}};
    // Left out rather than written as null, because readPublish takes a missing key as none chosen
    // and would refuse a null.
    if (setup.publish)
        top.emplace_back("publish", publishJson(*setup.publish));
    return block(top, 0) + '\n';
}

SetupReading ReadSetupJson(const QByteArray &json)
{
    SetupReading r;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        r.problem.reason = SetupProblem::Reason::Syntax;
        // Qt's offset lies just past the character it stopped at.
        std::tie(r.problem.line, r.problem.column) = position(json, error.offset - 1);
        r.problem.text = error.errorString();
        return r;
    }
    const QJsonObject object = document.object();
    // A top-level array is valid JSON too, so the type is tested as well as the key.
    if (!document.isObject() || !object.contains(QStringLiteral("varnelSetup"))) {
        r.problem.reason = SetupProblem::Reason::NotSetup;
        return r;
    }
    try {
        const Section top(object, QString(), r.unknownKeys,
                          {"varnelSetup", "port", "channels", "axes", "trigger", "publish"});
        const QJsonValue version = top.Value("varnelSetup");
        // A whole number above SetupVersion gets its own reason, before any section is read: 2 is
        // a newer version, while 0, 1.5 or a text falls through to the next check and is a bad
        // value.
        if (version.isDouble() && std::floor(version.toDouble()) == version.toDouble()
            && version.toDouble() > SetupVersion) {
            r.problem.reason = SetupProblem::Reason::NewerVersion;
            r.problem.found = valueText(version);
            return r;
        }
        // Called only for its refusal, with both bounds set to the one version accepted; the
        // result is not needed.
        top.Integer("varnelSetup", SetupVersion, SetupVersion, SetupVersion);

        Setup s;
        s.port = readPort(top, r.unknownKeys);
        s.plot = startPlot();
        // A list in the text replaces the starting channels as a whole, so an empty array leaves
        // none, while a missing key keeps the designed ones.
        if (top.Has("channels")) {
            const QJsonArray channels = top.Array("channels", MaxSetupChannels);
            s.plot.channels.clear();
            for (qsizetype k = 0; k < channels.size(); ++k)
                s.plot.channels.push_back(readChannel(channels[k], int(k), r.unknownKeys));
        }
        const Section axes(top.Object("axes"), QStringLiteral("axes"), r.unknownKeys, {"x", "y", "timeAxis"});
        // The axes set by startPlot are both the fallback and the target, so startPlot has to run
        // before this.
        s.plot.x = readAxis(axes, "x", s.plot.x, r.unknownKeys);
        s.plot.y = readAxis(axes, "y", s.plot.y, r.unknownKeys);
        s.plot.timeAxis = axes.Boolean("timeAxis", s.plot.timeAxis);
        s.trigger = readTrigger(top, int(s.plot.channels.size()), r.unknownKeys);
        s.publish = readPublish(top, r.unknownKeys);
        // Set only after every section has been read, so a caller never sees a half-filled setup.
        r.setup = std::move(s);
    } catch (const Refused &refused) {
        r.problem = refused.problem;
        // Keys collected before the refusal are dropped, since they would cover only the part read
        // so far.
        r.unknownKeys.clear();
    }
    return r;
}
