/*
 * Takes each channel's statistics over an x range, converts them to its unit and turns them into
 * text. New rows go through SetRows, which picks the formats again, so formats match rows in
 * number and order. Whether all rows share a unit symbol decides if the unit stands in the header
 * or in the cells.
 */
#include "StatisticsTable.h"

#include "PlotModel.h"
#include "TabSeparated.h"
#include "UnitStats.h"

#include <algorithm>
#include <cmath>

void StatisticsTable::Measure(const PlotModel &model, double xa, double xb)
{
    std::vector<Row> rows;
    // Hidden channels keep their row here, unlike in CursorTable.
    for (int k = 0; k < model.ChannelCount(); ++k) {
        const PlotChannel &c = model.Channel(k);
        rows.push_back({c.Title(), InUnit(c.ShownPoints().Stats(xa, xb), c.Unit()), c.Unit()});
    }
    SetRows(std::move(rows));
}

void StatisticsTable::SetRows(std::vector<Row> rows)
{
    m_rows = std::move(rows);
    pickFormats();
}
// NaN stands for no value: pickFormats skips it and UnitFormat::Text turns it into empty text.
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
    // Also true without rows; the predicate, which reads front, then never runs.
    m_oneUnit = std::all_of(m_rows.begin(), m_rows.end(),
                            [this](const Row &r) { return r.unit.symbol == m_rows.front().unit.symbol; });
    // The rows of one symbol share a column's prefix, and its decimals tell
    // apart the steps of the finest gain among them.
    m_formats.assign(m_rows.size(), {});
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        // A copy, so the row keeps its own gain. With gains 10 and 2 under one symbol, both rows
        // are formatted for 2.
        ChannelUnit finest = m_rows[r].unit;
        for (const Row &o : m_rows)
            if (o.unit.symbol == finest.symbol && std::fabs(o.unit.gain) < std::fabs(finest.gain))
                finest.gain = o.unit.gain;
        for (int c = Last; c < Columns; ++c) {
            double largest = 0;
            for (const Row &o : m_rows)
                if (const double v = value(o.stats, c); o.unit.symbol == finest.symbol && std::isfinite(v))
                    largest = std::max(largest, std::fabs(v));
            m_formats[r][c] = UnitFormat::ForColumn(largest, finest);
        }
    }
}

QString StatisticsTable::Header(int column) const
{
    static const char *const names[Columns] = {"Channel", "Points", "Last", "Mean", "Min",
                                               "Max", "Peak-to-peak", "Std dev", "RMS"};
    const QString name = QString::fromLatin1(names[column]);
    if (column < Last || !m_oneUnit)
        return name;
    // Rows of one symbol get equal formats, so the first row's unit speaks for the whole column.
    const QString unit = m_rows.empty() ? UnitFormat::ForColumn(0, {}).unit : m_formats.front()[column].unit;
    return unit.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, unit);
}

QString StatisticsTable::Cell(int row, int column) const
{
    const auto &[name, stats, unit] = m_rows[row];
    if (column == Name)
        return name;
    if (column == Points)
        return QString::number(stats.count);
    const UnitFormat &f = m_formats[std::size_t(row)][column];
    const QString text = f.Text(value(stats, column));
    // Empty text stays empty, so a missing value does not show as a lone unit.
    if (m_oneUnit || text.isEmpty() || f.unit.isEmpty())
        return text;
    return text + QLatin1Char(' ') + f.unit;
}
QString StatisticsTable::Text() const
{
    return TabSeparated(*this);
}
