#include "LegendTitle.h"

#include "PlotChannel.h"

QString FilterMark(const FilterSpec &filterSpec)
{
    const auto hz = [](double f) { return QString::number(f, 'g', 4) + QStringLiteral(" Hz"); };
    switch (filterSpec.kind) {
    case FilterKind::None:
        return {};
    case FilterKind::LowPass:
        return QStringLiteral("LP ") + hz(filterSpec.cutoffHz);
    case FilterKind::HighPass:
        return QStringLiteral("HP ") + hz(filterSpec.cutoffHz);
    case FilterKind::BandStop:
        return QStringLiteral("BS ") + hz(filterSpec.mainsHz)
            + (filterSpec.harmonics > 1 ? QStringLiteral(" ×%1").arg(filterSpec.harmonics) : QString());
    case FilterKind::MovingAverage:
        return QStringLiteral("MA %1").arg(filterSpec.length);
    }
    return {};
}

QString LegendTitle(const PlotChannel &channel)
{
    if (!channel.ShowsFiltered())
        return channel.Title();
    return channel.Title() + QStringLiteral(" · ") + FilterMark(channel.Filter());
}
