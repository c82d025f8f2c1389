#pragma once

#include "LinkFigures.h"
#include "StatisticsRange.h"
#include "StatisticsTable.h"

#include <QTimer>
#include <QWidget>
#include <functional>

class CursorPairInput;
class PlotModel;
class QComboBox;
class ReadoutText;
class QTableWidget;

// A tool window with the statistics of a chart's channels over the x range
// it shows or between its cursors A and B (its "Range" choice), refreshed five times a second while it is open, and the
// figures of the link that feeds the chart when it has one.
class StatisticsWindow : public QWidget {
    Q_OBJECT
public:
    explicit StatisticsWindow(PlotModel &model, QWidget *parent = nullptr);

    void SetLinkFigures(std::function<LinkFigures()> figures);
    // The chart's cursors, for the range between them.
    void SetCursors(const CursorPairInput *cursors) { m_cursors = cursors; }
    void SetRangeChoice(StatisticsRange::Choice choice);
    QComboBox *RangeChoice() const { return m_choice; }
    void Refresh();
    void CopyTable();
    const StatisticsTable &Table() const { return m_table; }
    QTableWidget *View() const { return m_view; }
    const ReadoutText *LinkText() const { return m_link; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    PlotModel &m_model;
    StatisticsTable m_table;
    std::function<LinkFigures()> m_figures;
    ReadoutText *m_link = nullptr;
    ReadoutText *m_range = nullptr;
    QComboBox *m_choice = nullptr;
    const CursorPairInput *m_cursors = nullptr;
    QTableWidget *m_view = nullptr;
    QTimer m_timer;
};
