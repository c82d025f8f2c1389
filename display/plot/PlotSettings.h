#pragma once

#include "ChannelUnit.h"
#include "FilterSettings.h"

#include <QColor>
#include <QString>
#include <vector>

class PlotModel;

// What the plot's editor lets the user change, as plain values: the editor
// fills it from the plot, the user edits it, and Apply() puts it back.
struct PlotSettings {
    struct Channel {
        int source = -1; // position in the plot it was read from; -1 for a new channel
        QString title;
        QColor color;
        ChannelUnit unit;
        FilterSettings filter;
        bool shown = true; // drawn in this view
    };
    struct Axis {
        double min = 0;
        double span = 1;
        bool tracking = true;
    };

    // A view of channels that another view owns edits its axes only.
    bool withChannels = true;
    std::vector<Channel> channels; // the kept channels in their order, then the new ones
    Axis x, y;
    bool timeAxis = false; // x in seconds since the run's first packet, not packets

    static PlotSettings From(const PlotModel &model, bool withChannels = true);
    // Removes the channels left out, updates the kept ones, adds the new ones
    // at the end (all only withChannels), then sets the axes. A bad span,
    // unit or filter raises before anything changes. A changed filter
    // rebuilds its channel's filtered series (see PlotChannel::SetFilter).
    void Apply(PlotModel &model) const;
    // What keeps a filter from being made, worded for the user after its
    // channel's name; empty when nothing does.
    static QString FilterProblemText(const FilterSettings &filter);
    // What is wrong with a channel's unit (a gain of 0, a value that is not
    // a finite number), or empty.
    static QString UnitProblem(const ChannelUnit &unit);

private:
    void applyChannels(PlotModel &model) const;
};
