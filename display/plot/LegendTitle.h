#pragma once

#include "FilterSettings.h"

#include <QString>

class PlotChannel;

// A filter in a few characters, for the legend: "LP 10 Hz", "HP 0.5 Hz",
// "BS 50 Hz ×3", "MA 8"; empty for none.
QString FilterMark(const FilterSettings &filterSettings);

// A channel's row in the legend: its title, and the filter its trace shows
// once the filtered series is in view, such as "Channel 3 · BS 50 Hz".
QString LegendTitle(const PlotChannel &channel);
