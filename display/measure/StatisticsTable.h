#pragma once

#include "PointStats.h"
#include "VoltFormat.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

class PlotModel;

// The statistics of each channel of a plot over an x range, one row per
// channel in channel order, as text: each volt column has one SI prefix.
class StatisticsTable {
public:
    enum Column { Name, Points, Last, Mean, Min, Max, PeakToPeak, StdDev, Rms, Columns };

    void Measure(const PlotModel &model, double xa, double xb);
    // Rows of your own, for tests and for charts that are not a PlotModel.
    void SetRows(std::vector<std::pair<QString, PointStats>> rows);

    int RowCount() const { return int(m_rows.size()); }
    QString Header(int column) const; // with the column's unit, such as "Mean (mV)"
    QString Cell(int row, int column) const;
    // Headers and cells, tab-separated, one line each.
    QString Text() const;

private:
    static double value(const PointStats &s, int column);
    void pickFormats();

    std::vector<std::pair<QString, PointStats>> m_rows;
    std::array<VoltFormat, Columns> m_formats{};
};
