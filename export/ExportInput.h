#pragma once

#include "ChannelUnit.h"
#include "PlotChannels.h"
#include "PointStore.h"

#include <QString>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

// The time and packet number the pipeline kept for a plotted x; either may
// be missing (points from store files have neither).
struct ExportStamp {
    std::optional<double> timeS;
    std::optional<quint64> packet;
};

// What an export writes, fixed when it is asked for: the channels and, for
// each, the stretches of its points that lie in the x range, as they were at
// that moment; points appended later are not written.
struct ExportInput {
    std::shared_ptr<PlotChannels> channels;
    // Our header ("time_s,packet," and the channel fields) with the stamps
    // below, or a foreign recording's: its own x column's title, then the
    // channel fields.
    bool packetColumns = true;
    QString xTitle;
    // The x range written, both ends included.
    double xFrom = -std::numeric_limits<double>::infinity();
    double xTo = std::numeric_limits<double>::infinity();
    // The stamps for an x, asked on the thread that made the input (the
    // channels' thread); none: no stamps at all.
    std::function<ExportStamp(double x)> stampAt;

    struct Column {
        quint64 id = 0; // PlotChannel::Id
        QString title;
        ChannelUnit unit;
        qsizetype count = 0;     // the channel's points at the press
        PlotPoint first;         // its first point then, to see it was not refilled
        // Maximal stretches of pieces whose x does not fall, clipped to the
        // x range; each a list of index ranges [first, last].
        std::vector<std::vector<PointPiece>> runs;
        qsizetype points = 0; // the points in the runs
    };
    std::vector<Column> columns;
    qint64 Points() const;
};

// The input for channels as they are now, for x in [xFrom, xTo]. On the
// channels' thread.
ExportInput MakeExportInput(std::shared_ptr<PlotChannels> channels, double xFrom, double xTo);
