#include "UnitFormat.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

struct Prefix {
    double factor;
    const char *text;
};
// Largest first.
constexpr Prefix Prefixes[] = {{1e9, "G"}, {1e6, "M"}, {1e3, "k"}, {1, ""},
                               {1e-3, "m"}, {1e-6, "µ"}, {1e-9, "n"}, {1e-12, "p"}};
constexpr int Unprefixed = 3;

// The board's step is 0.3 µV; a tenth of a microvolt tells its steps apart.
constexpr double VoltResolution = 1e-7;

QString joined(const QString &number, const QString &unit)
{
    return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
}

} // namespace

bool UnitFormat::TakesPrefix(const QString &symbol)
{
    static const QString symbols[] = {
        QStringLiteral("V"), QStringLiteral("A"), QStringLiteral("W"),  QStringLiteral("N"),
        QStringLiteral("Pa"), QStringLiteral("Hz"), QStringLiteral("m"), QStringLiteral("s"),
        QStringLiteral("g"), QStringLiteral("Ω"), QStringLiteral("F"),  QStringLiteral("H"),
        QStringLiteral("T"), QStringLiteral("J"), QStringLiteral("C"),
    };
    return std::find(std::begin(symbols), std::end(symbols), symbol) != std::end(symbols);
}

UnitFormat UnitFormat::ForColumn(double largest, const ChannelUnit &unit)
{
    UnitFormat f;
    f.unit = unit.symbol;
    largest = std::fabs(largest);
    if (TakesPrefix(unit.symbol) && std::isfinite(largest)) {
        // From G down to µ; below a thousandth (zero too) in µ.
        int p = 0;
        while (p < Unprefixed + 2 && largest < Prefixes[p].factor)
            ++p;
        f.factor = Prefixes[p].factor;
        f.unit = QString::fromUtf8(Prefixes[p].text) + unit.symbol;
    }
    const double step = VoltResolution * std::fabs(unit.gain) / f.factor;
    f.decimals = std::isfinite(step) && step > 0 ? std::clamp(int(std::lround(-std::log10(step))), 0, 9) : 0;
    return f;
}

QString UnitFormat::Text(double value) const
{
    if (std::isnan(value))
        return {};
    QString text = QString::number(value / factor, 'f', decimals);
    // A value that rounds to zero reads as zero, whatever its sign.
    if (text.startsWith(u'-') && text.count(u'0') == text.size() - (text.contains(u'.') ? 2 : 1))
        text.remove(0, 1);
    return text;
}

QString UnitFormat::Readable(double value, const QString &symbol, int digits)
{
    if (!std::isfinite(value))
        return QStringLiteral("none");
    if (!TakesPrefix(symbol))
        return joined(QString::number(value, 'g', digits), symbol);
    // The prefix the value reads in once rounded to its digits: 0.99996 at
    // four digits rounds up to "1 V", not "1000 mV".
    const double m = std::fabs(value);
    const double roundsUp = 1 - 0.5 * std::pow(10.0, -digits + 1);
    int p = 0;
    while (p < int(std::size(Prefixes)) - 1 && m < Prefixes[p].factor * roundsUp)
        ++p;
    if (value == 0)
        p = Unprefixed;
    return joined(QString::number(value / Prefixes[p].factor, 'g', 4),
                  QString::fromUtf8(Prefixes[p].text) + symbol);
}
