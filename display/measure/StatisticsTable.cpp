/*
 * Holds one row of statistics per channel and renders it as text. Measure and SetRows both replace
 * the rows and then call pickFormats, because Header and Cell read the units chosen there. Any new
 * way to change the rows must do the same, or values would appear under a stale prefix.
 */
#include "StatisticsTable.h"

#include "PlotModel.h"

#include <cmath>

void StatisticsTable::Measure(const PlotModel &model, double xa, double xb)
{
    m_rows.clear();
    for (int k = 0; k < model.ChannelCount(); ++k) {
        const PlotChannel &c = model.Channel(k);
        m_rows.emplace_back(c.Title(), c.Points().Stats(xa, xb));
    }
    pickFormats();
}

void StatisticsTable::SetRows(std::vector<std::pair<QString, PointStats>> rows)
{
    m_rows = std::move(rows);
    pickFormats();
}

// NaN stands for "no value": pickFormats skips it and Cell shows it as an empty string.
double StatisticsTable::value(const PointStats &s, int column)
{
    if (s.Empty())
        return qQNaN();
    switch (column) {
    case Last: return s.last;
    case Mean: return s.mean;
    case Min: return s.lo;
    case Max: return s.hi;
    case PeakToPeak: return s.PeakToPeak();
    case StdDev: return s.StdDev();
    case Rms: return s.Rms();
    default: return qQNaN();
    }
}

void StatisticsTable::pickFormats()
{
    // Starts at Last because Name and Points are not voltages. Means of 0.002 and -0.5 V give a
    // largest magnitude of 0.5, so both show in mV, as 2.0000 and -500.0000.
    for (int c = Last; c < Columns; ++c) {
        double largest = 0;
        for (const auto &row : m_rows)
            if (const double v = value(row.second, c); std::isfinite(v))
                largest = std::max(largest, std::fabs(v));
        m_formats[c] = VoltFormat::ForMagnitude(largest);
    }
}

QString StatisticsTable::Header(int column) const
{
    // Indexed by Column, so the order must follow the enum.
    static const char *const names[Columns] = {"Channel", "Points", "Last", "Mean", "Min",
                                               "Max", "Peak-to-peak", "Std dev", "RMS"};
    const QString name = QString::fromLatin1(names[column]);
    if (column < Last)
        return name;
    return QStringLiteral("%1 (%2)").arg(name, m_formats[column].unit);
}

QString StatisticsTable::Cell(int row, int column) const
{
    const auto &[name, stats] = m_rows[row];
    if (column == Name)
        return name;
    if (column == Points)
        return QString::number(stats.count);
    return m_formats[column].Text(value(stats, column));
}

QString StatisticsTable::Text() const
{
    QStringList lines;
    QStringList cells;
    for (int c = 0; c < Columns; ++c)
        cells << Header(c);
    lines << cells.join(QLatin1Char('\t'));
    for (int r = 0; r < RowCount(); ++r) {
        cells.clear();
        for (int c = 0; c < Columns; ++c)
            cells << Cell(r, c);
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
