#pragma once

#include "ExportInput.h"

#include <functional>
#include <memory>

class PlottedPackets;

// Where an export's time and packet columns come from.

// The live channels: the packet the pipeline plotted at x, and its time as
// the channels' timeline has it, else counted from the first packet the
// pipeline kept. Nothing for an x it plotted no packet at (a store file's).
// plotted must outlive the function.
std::function<ExportStamp(double x)> PlottedStamps(const PlottedPackets &plotted,
                                                   std::shared_ptr<const PlotChannels> channels);

// A recording of ours in review: its x is the packet number; the time as the
// channels' timeline has it, if they have one.
std::function<ExportStamp(double x)> RecordingStamps(std::shared_ptr<const PlotChannels> channels);
