#pragma once

#include "CursorPair.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class PlotChannel;
class PlotModel;

// What cursors A and B read on a chart: their x, the x and time between
// them and its inverse, and per channel the value at A, at B and their
// difference. A value is the spline of the newest run that spans the
// cursor's x, from the points around it, whatever the zoom; none in a gap.
class CursorTable {
public:
    enum Column { Name, AtA, AtB, DeltaY, Columns };

    struct Row {
        QString title;
        std::optional<double> a, b;
        std::optional<double> Delta() const
        {
            return a && b ? std::optional<double>(*b - *a) : std::nullopt;
        }
    };

    void Measure(const PlotModel &model, const CursorPair &cursors);

    double XA() const { return m_xa; }
    double XB() const { return m_xb; }
    double DeltaX() const { return m_xb - m_xa; }
    // Seconds since the run's first packet at A and B, where the x has times.
    std::optional<double> SecondsA() const { return m_ta; }
    std::optional<double> SecondsB() const { return m_tb; }
    std::optional<double> DeltaSeconds() const;
    std::optional<double> Hertz() const; // 1 / |Δx in seconds|
    // What the x counts: "packets" where it has times, plain "x" elsewhere.
    const QString &XUnit() const { return m_xUnit; }

    // The lines above the table: x of A and B, Δx, Δt and 1/Δt.
    QStringList Summary() const;
    int RowCount() const { return int(m_rows.size()); }
    const Row &RowAt(int r) const { return m_rows[std::size_t(r)]; }
    QString Header(int column) const;
    QString Cell(int row, int column) const;
    // The summary, then the headers and cells, tab-separated, one line each.
    QString Text() const;

    // How a channel's value in volts (or a difference of two) is shown, in
    // the channel's unit; "–" for none.
    static QString ValueText(const PlotChannel &channel, std::optional<double> volts, bool difference);

private:
    std::vector<Row> m_rows;
    std::vector<const PlotChannel *> m_channels; // for ValueText, valid until the next Measure
    double m_xa = 0, m_xb = 0;
    double m_span = 1; // of the view, for the precision of x
    std::optional<double> m_ta, m_tb;
    QString m_xUnit = QStringLiteral("x");
};
