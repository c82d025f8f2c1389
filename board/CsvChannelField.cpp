#include "CsvChannelField.h"

#include <charconv>
#include <cmath>

namespace {

QString shortestDouble(double v)
{
    char buf[32];
    return QString::fromLatin1(buf, std::to_chars(buf, buf + sizeof buf, v).ptr - buf);
}

// A finite double from the whole of the text, or false.
bool readNumber(QStringView text, double &v)
{
    const QByteArray latin = text.toLatin1();
    const char *b = latin.constData();
    const char *e = b + latin.size();
    const auto r = std::from_chars(b, e, v);
    return !latin.isEmpty() && text.size() == latin.size() && r.ec == std::errc() && r.ptr == e
        && std::isfinite(v);
}

// The text between a field's last " (" and its closing ")", when the field
// has one; -1 otherwise.
qsizetype unitStart(const QString &text)
{
    if (!text.endsWith(u')'))
        return -1;
    const qsizetype open = text.lastIndexOf(u" (");
    if (open < 0)
        return -1;
    if (text.indexOf(u'(', open + 2) >= 0)
        return -1;
    return open;
}

} // namespace

QString CsvChannelFieldText(const QString &title, const ChannelUnit &unit)
{
    if (unit.IsVolts())
        return unitStart(title) >= 0 ? title + QStringLiteral(" (V)") : title;
    // A symbol that itself ends like the gain's part gets the default said,
    // so the reader takes the last one.
    if (unit.IsIdentity() && !unit.symbol.contains(QStringLiteral("; gain=")))
        return QStringLiteral("%1 (%2)").arg(title, unit.symbol);
    return QStringLiteral("%1 (%2; gain=%3; offset=%4)")
        .arg(title, unit.symbol, shortestDouble(unit.gain), shortestDouble(unit.offset));
}

CsvChannelField ReadCsvChannelField(const QString &text)
{
    const qsizetype open = unitStart(text);
    if (open < 0)
        return {text, ChannelUnit{}};
    CsvChannelField f;
    f.title = text.left(open);
    const QString inner = text.mid(open + 2, text.size() - open - 3);
    f.unit.symbol = inner;
    const qsizetype gainAt = inner.lastIndexOf(QStringLiteral("; gain="));
    if (gainAt < 0)
        return f;
    const QStringView rest = QStringView(inner).mid(gainAt + 7);
    const qsizetype offsetAt = rest.indexOf(QStringLiteral("; offset="));
    double gain = 0, offset = 0;
    if (offsetAt < 0 || !readNumber(rest.left(offsetAt), gain) || !readNumber(rest.mid(offsetAt + 9), offset)
        || gain == 0)
        return f;
    f.unit.symbol = inner.left(gainAt);
    f.unit.gain = gain;
    f.unit.offset = offset;
    return f;
}
