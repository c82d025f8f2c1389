#include "LegendTitle.h"

#include "PlotChannel.h"

QString FilterMark(const FilterSpec &spec)
{
    const auto hz = [](double f) { return QString::number(f, 'g', 4) + QStringLiteral(" Hz"); };
    switch (spec.kind) {
    case FilterKind::None:
        return {};
    case FilterKind::LowPass:
        return QStringLiteral("LP ") + hz(spec.cutoffHz);
    case FilterKind::HighPass:
        return QStringLiteral("HP ") + hz(spec.cutoffHz);
    case FilterKind::BandStop:
        return QStringLiteral("BS ") + hz(spec.mainsHz)
            + (spec.harmonics > 1 ? QStringLiteral(" ×%1").arg(spec.harmonics) : QString());
    case FilterKind::MovingAverage:
        return QStringLiteral("MA %1").arg(spec.length);
    }
    return {};
}

QString LegendTitle(const PlotChannel &channel)
{
    if (!channel.ShowsFiltered())
        return channel.Title();
    return channel.Title() + QStringLiteral(" · ") + FilterMark(channel.Filter());
}
