#pragma once

#include "PointStats.h"
#include "ChannelUnit.h"
#include "UnitFormat.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

class PlotModel;

// The statistics of each channel of a plot over an x range, one row per
// channel in channel order, in each channel's unit, as text. When every
// channel has the same unit, a column gives it with one SI prefix in its
// header; otherwise each cell gives its own.
class StatisticsTable {
public:
    enum Column { Name, Points, Last, Mean, Min, Max, PeakToPeak, StdDev, Rms, Columns };

    void Measure(const PlotModel &model, double xa, double xb);
    // Rows of your own, for tests and for charts that are not a PlotModel.
    struct Row {
        QString name;
        PointStats stats; // in the unit, see InUnit
        ChannelUnit unit;
    };
    void SetRows(std::vector<Row> rows);

    int RowCount() const { return int(m_rows.size()); }
    // With the column's unit, such as "Mean (mV)", when the channels share one.
    QString Header(int column) const;
    QString Cell(int row, int column) const;
    // Headers and cells, tab-separated, one line each.
    QString Text() const;

private:
    static double value(const PointStats &s, int column);
    void pickFormats();

    std::vector<Row> m_rows;
    std::vector<std::array<UnitFormat, Columns>> m_formats; // by row
    bool m_oneUnit = true;
};
