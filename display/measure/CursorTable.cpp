#include "CursorTable.h"

#include "CursorReadout.h"
#include "PlotModel.h"
#include "TabSeparated.h"
#include "TimelineSeconds.h"
#include "UnitFormat.h"

#include <cmath>

namespace {

const QString none = QStringLiteral("–");

// Six significant digits, as many as a 24-bit sample holds, with the SI
// prefix that suits the value.
QString readable(double v, const QString &unit)
{
    return std::isfinite(v) ? UnitFormat::Readable(v, unit, 6) : none;
}

} // namespace

void CursorTable::Measure(const PlotModel &model, const CursorPair &cursors)
{
    m_xa = cursors.a;
    m_xb = cursors.b;
    m_span = model.PlottedX(model.XAxis().Max()) - model.PlottedX(model.XAxis().Min());
    const XTimeline *timeline = model.Channels().Timeline();
    m_ta = TimelineSeconds(timeline, m_xa);
    m_tb = TimelineSeconds(timeline, m_xb);
    m_xUnit = timeline ? QStringLiteral("packets") : QStringLiteral("x");
    m_rows.clear();
    m_channels.clear();
    for (int k = 0; k < model.ChannelCount(); ++k) {
        // A channel hidden in this chart is not read, as by its data cursor.
        if (!model.Look(k).shown)
            continue;
        const PlotChannel &c = model.Channel(k);
        // What the chart draws: the filtered points where a view filter is on.
        m_rows.push_back({c.Title(), CursorReadout::ValueAt(c.ShownPoints(), m_xa),
                          CursorReadout::ValueAt(c.ShownPoints(), m_xb)});
        m_channels.push_back(&c);
    }
}

std::optional<double> CursorTable::DeltaSeconds() const
{
    return m_ta && m_tb ? std::optional<double>(*m_tb - *m_ta) : std::nullopt;
}

std::optional<double> CursorTable::Hertz() const
{
    const std::optional<double> dt = DeltaSeconds();
    return dt && *dt != 0 ? std::optional<double>(1 / std::abs(*dt)) : std::nullopt;
}

QStringList CursorTable::Summary() const
{
    const auto seconds = [](std::optional<double> t) { return t ? readable(*t, QStringLiteral("s")) : none; };
    // As the data cursor shows x: to a thousandth of the view.
    const auto xText = [this](double x) { return CursorReadout::XText(x, m_span); };
    return {QStringLiteral("A\t%1 %2\t%3").arg(xText(m_xa), m_xUnit, seconds(m_ta)),
            QStringLiteral("B\t%1 %2\t%3").arg(xText(m_xb), m_xUnit, seconds(m_tb)),
            QStringLiteral("Δx\t%1 %2\t%3").arg(xText(DeltaX()), m_xUnit, seconds(DeltaSeconds())),
            QStringLiteral("1/Δx\t%1").arg(Hertz() ? readable(*Hertz(), QStringLiteral("Hz")) : none)};
}

QString CursorTable::Header(int column) const
{
    static const char *const names[Columns] = {"Channel", "At A", "At B", "Δy (B − A)"};
    return QString::fromUtf8(names[column]);
}

QString CursorTable::Cell(int row, int column) const
{
    const Row &r = m_rows[std::size_t(row)];
    const PlotChannel &c = *m_channels[std::size_t(row)];
    switch (column) {
    case Name: return r.title;
    case AtA: return ValueText(c, r.a, false);
    case AtB: return ValueText(c, r.b, false);
    case DeltaY: return ValueText(c, r.Delta(), true);
    default: return {};
    }
}

QString CursorTable::Text() const
{
    return TabSeparated(*this, Summary());
}

QString CursorTable::ValueText(const PlotChannel &channel, std::optional<double> volts, bool difference)
{
    // In the channel's unit: gain × volts + offset; a difference of two
    // values has no offset.
    if (!volts)
        return none;
    const ChannelUnit &unit = channel.Unit();
    return readable(difference ? unit.gain * *volts : unit.FromVolts(*volts), unit.symbol);
}
