/*
 * Composes a legend row from the channel's title and, only while the channel shows its filtered
 * series, the mark that FilterMark builds from its settings.
 */
#include "LegendTitle.h"

#include "PlotChannel.h"

QString FilterMark(const FilterSettings &filterSettings)
{
    // Four significant digits keep the mark short: 49.987 reads "49.99 Hz".
    const auto hz = [](double f) { return QString::number(f, 'g', 4) + QStringLiteral(" Hz"); };
    switch (filterSettings.kind) {
    case FilterKind::None:
        return {};
    case FilterKind::LowPass:
        return QStringLiteral("LP ") + hz(filterSettings.cutoffHz);
    case FilterKind::HighPass:
        return QStringLiteral("HP ") + hz(filterSettings.cutoffHz);
    case FilterKind::BandStop:
        // The harmonics count appears only above 1, so a single notch at 50 reads "BS 50 Hz".
        return QStringLiteral("BS ") + hz(filterSettings.mainsHz)
            + (filterSettings.harmonics > 1 ? QStringLiteral(" ×%1").arg(filterSettings.harmonics) : QString());
    case FilterKind::MovingAverage:
        return QStringLiteral("MA %1").arg(filterSettings.length);
    }
    return {};
}

QString LegendTitle(const PlotChannel &channel)
{
    if (!channel.ShowsFiltered())
        return channel.Title();
    return channel.Title() + QStringLiteral(" · ") + FilterMark(channel.Filter());
}
