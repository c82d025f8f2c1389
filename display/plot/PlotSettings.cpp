/*
 * Copies a plot's editable state into plain values and writes an edited copy back. Applying runs
 * in two stages: axes, units and filters are checked first, and an error is thrown at that point,
 * so a rejected copy leaves the model untouched by this code. Then channels are removed, updated
 * and added, the axes are set, and the model is told of the change. An entry's source is its
 * position at the time of reading, so the model's channel list must stay the same between reading
 * and applying.
 */
#include "PlotSettings.h"

#include "ChannelFilter.h"
#include "Error.h"
#include "PlotModel.h"

#include <algorithm>
#include <cmath>

PlotSettings PlotSettings::From(const PlotModel &model, bool withChannels)
{
    PlotSettings s;
    s.withChannels = withChannels;
    // Without withChannels the loop never runs, so the list stays empty; Apply must then skip the
    // channel step, or every channel would count as left out.
    for (int k = 0; withChannels && k < model.ChannelCount(); ++k) {
        Channel c;
        c.source = k;
        c.title = model.Channel(k).Title();
        c.color = model.Look(k).color;
        c.unit = model.Channel(k).Unit();
        c.shown = model.Look(k).shown;
        c.filter = model.Channel(k).Filter();
        s.channels.push_back(c);
    }
    s.x = {model.XAxis().Min(), model.XAxis().Span(), model.XAxis().TrackingEnabled()};
    s.y = {model.YAxis().Min(), model.YAxis().Span(), model.YAxis().TrackingEnabled()};
    s.timeAxis = model.TimeAxis();
    return s;
}

QString PlotSettings::UnitProblem(const ChannelUnit &unit)
{
    if (!std::isfinite(unit.gain) || unit.gain == 0)
        return QStringLiteral("the gain must be a number other than 0");
    if (!std::isfinite(unit.offset))
        return QStringLiteral("the offset must be a number");
    return {};
}

void PlotSettings::Apply(PlotModel &model) const
{
    // The finite tests are needed beside the sign test: a NaN span is not <= 0 and would otherwise
    // pass.
    for (const Axis *a : {&x, &y})
        if (!std::isfinite(a->min) || !std::isfinite(a->span) || a->span <= 0)
            throw VarnelError(QStringLiteral("The axis span must be a number greater than 0"));
    for (const Channel &c : channels)
        if (const QString bad = UnitProblem(c.unit); withChannels && !bad.isEmpty())
            throw VarnelError(QStringLiteral("%1: %2").arg(c.title, bad));
    for (const Channel &c : channels)
        if (const QString bad = FilterProblemText(c.filter); withChannels && !bad.isEmpty())
            throw VarnelError(QStringLiteral("%1: %2").arg(c.title, bad));

    if (withChannels)
        applyChannels(model);

    // Resume and Pause are called only when the state differs. The range is written after them, so
    // the stored minimum and span have the last word.
    auto axis = [](PlotAxis &a, const Axis &s) {
        if (s.tracking && !a.TrackingEnabled())
            a.Resume();
        else if (!s.tracking && a.TrackingEnabled())
            a.Pause();
        a.SetMin(s.min);
        a.SetSpan(s.span);
    };
    axis(model.XAxis(), x);
    axis(model.YAxis(), y);
    // The x range is in the units the axis had; switching carries it over.
    model.SetTimeAxis(timeAxis);
    model.Changed();
}

QString PlotSettings::FilterProblemText(const FilterSettings &f)
{
    switch (ChannelFilter::Check(f)) {
    case FilterProblem::None:
        return {};
    case FilterProblem::NoRate:
        return QStringLiteral("enter the packet rate for its filter");
    case FilterProblem::CutoffOutside:
        // Only the offending limit is worked out here: a rate of 250 gives 125 Hz in the text.
        return QStringLiteral("the filter's cut-off must lie above 0 Hz and below half the packet rate (%1 Hz)")
            .arg(f.rateHz / 2, 0, 'g', 6);
    case FilterProblem::BadMains:
        return QStringLiteral("the band-stop removes 50 Hz or 60 Hz");
    case FilterProblem::BadHarmonics:
        return QStringLiteral("the band-stop removes harmonics 1 to %1").arg(ChannelFilter::MaxHarmonics);
    case FilterProblem::NothingBelowHalfRate:
        return QStringLiteral("the band-stop has nothing to remove: %1 Hz is not below half the packet rate "
                              "(%2 Hz)")
            .arg(f.mainsHz)
            .arg(f.rateHz / 2, 0, 'g', 6);
    case FilterProblem::BadLength:
        return QStringLiteral("the moving average takes 1 to %1 points").arg(ChannelFilter::MaxLength);
    }
    return {};
}

void PlotSettings::applyChannels(PlotModel &model) const
{
    std::vector<int> kept;
    for (const Channel &c : channels)
        if (c.source >= 0)
            kept.push_back(c.source);
    // Counts down so that a removal shifts only positions already dealt with. With four channels
    // and 0 and 2 kept, 3 goes first, then 1, and the old 2 ends up at 1.
    for (int k = model.ChannelCount() - 1; k >= 0; --k)
        if (std::find(kept.begin(), kept.end(), k) == kept.end())
            model.RemoveChannel(k);
    // The kept channels keep their order, so after the removals the i-th kept
    // one sits at position i.
    std::sort(kept.begin(), kept.end());
    for (const Channel &c : channels) {
        if (c.source < 0)
            continue;
        // Turns the old position into the new one: with 0 and 2 kept, source 2 is found at index
        // 1. This relies on a source occurring once in the list.
        const int pos = int(std::find(kept.begin(), kept.end(), c.source) - kept.begin());
        model.Channel(pos).SetTitle(c.title);
        model.Channel(pos).SetUnit(c.unit);
        model.SetColor(pos, c.color);
        model.SetShown(pos, c.shown);
        model.Channel(pos).SetFilter(c.filter);
    }
    // New channels come after the updates, so the positions worked out above are no longer needed
    // when the list grows. The one just added is addressed as the last.
    for (const Channel &c : channels)
        if (c.source < 0) {
            PlotChannel &added = model.AddChannel(c.title, c.color);
            added.SetUnit(c.unit);
            added.SetFilter(c.filter);
            model.SetShown(model.ChannelCount() - 1, c.shown);
        }

    // Every view of these channels shows the new titles and colours.
    model.Channels().Changed();
}
