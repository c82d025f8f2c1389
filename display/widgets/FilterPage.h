#pragma once

#include "PlotEditorPage.h"

#include <memory>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
class QTableWidget;

// The editor's "Filters" page: per channel the view filter's kind and its
// parameters. Cut-offs are in Hz of the packet rate in the row: the measured
// one when the filter is set or changed, or, with none measured (a closed
// port, a recording without times), the one the user types there. OK is
// refused while a row's filter cannot be made (no rate, say).
class FilterPage : public PlotEditorPage {
    Q_OBJECT
public:
    enum Column { Kind, Cutoff, Mains, Harmonics, Points, Rate, Columns };

    // measuredRate: packets per second now, 0 when none is measured.
    explicit FilterPage(double measuredRate, QWidget *parent = nullptr);
    ~FilterPage() override;

    QTableWidget *Table() const { return m_table; }
    int RowCount() const { return int(m_rows.size()); }
    // The filter of a row: the one it came with while left alone.
    FilterSettings Filter(int row) const;

    void ChannelAdded(const PlotSettings::Channel &channel) override;
    void ChannelRemoved(int row) override;
    void TitleChanged(int row, const QString &title) override;
    QString Problem() override;
    void Write(int row, PlotSettings::Channel &channel) const override;

    // A row's control in a column, for tests.
    QWidget *Control(int row, Column column) const;

private:
    struct Row;
    void changed(Row &r);
    static void enable(const Row &r);

    QTableWidget *m_table = nullptr;
    std::vector<std::unique_ptr<Row>> m_rows;
    double m_measured = 0;
};
