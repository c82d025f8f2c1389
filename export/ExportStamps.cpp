/*
 * Builds the functions that give an export the time and packet number for an x. Both first turn x
 * into a whole number and return an empty stamp when it is not one. The live version looks that
 * number up among the plotted packets, while the one for recordings takes it as the packet number
 * itself.
 */
#include "ExportStamps.h"

#include "PlottedPackets.h"

#include <cmath>

namespace {

// x as a plotted packet's place, when it is one.
std::optional<quint64> wholeX(double x)
{
    // The negated comparison turns NaN away too. The upper limit is 2^64, the first double that no
    // longer fits a quint64.
    if (!(x >= 0) || x != std::floor(x) || x >= 18446744073709551616.0)
        return std::nullopt;
    return quint64(x);
}

} // namespace

std::function<ExportStamp(double x)> PlottedStamps(const PlottedPackets &plotted,
                                                   std::shared_ptr<const PlotChannels> channels)
{
    return [&plotted, channels](double x) {
        ExportStamp s;
        const std::optional<quint64> at = wholeX(x);
        if (!at)
            return s;
        const std::optional<PacketStamp> p = plotted.At(*at);
        if (!p)
            return s;
        s.packet = p->number;
        if (const XTimeline *t = channels->Timeline()) {
            s.timeS = t->SecondsAt(*at);
        } else if (p->timed) {
            // Without a timeline, time counts from the first kept packet: 2000000000 ns there and
            // 3500000000 ns here give 1.5 s.
            const std::optional<PacketStamp> first = plotted.At(plotted.FirstX());
            if (first && first->timed)
                s.timeS = double(p->timeNs - first->timeNs) / 1e9;
        }
        return s;
    };
}

std::function<ExportStamp(double x)> RecordingStamps(std::shared_ptr<const PlotChannels> channels)
{
    return [channels](double x) {
        ExportStamp s;
        const std::optional<quint64> at = wholeX(x);
        if (!at)
            return s;
        s.packet = *at;
        if (const XTimeline *t = channels->Timeline())
            s.timeS = t->SecondsAt(*at);
        return s;
    };
}
