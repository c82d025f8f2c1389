#pragma once

#include "CursorTable.h"

#include <QTimer>
#include <QWidget>

class CursorPairInput;
class PlotModel;
class ReadoutText;
class QTableWidget;

// A chart's "Cursors" tool window: x of A and B, Δx in the chart's x and in
// seconds, 1/Δx, and per channel the values at A and B and their difference.
// It follows the cursors as they move and the data as it arrives (five
// times a second while it is open); "Copy" copies it as tab-separated text.
class CursorsWindow : public QWidget {
    Q_OBJECT
public:
    CursorsWindow(PlotModel &model, CursorPairInput &cursors, QWidget *parent = nullptr);

    void Refresh();
    void CopyTable();
    const CursorTable &Table() const { return m_table; }
    QTableWidget *View() const { return m_view; }
    const ReadoutText *SummaryText() const { return m_summary; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    PlotModel &m_model;
    CursorPairInput &m_cursors;
    CursorTable m_table;
    ReadoutText *m_summary = nullptr;
    QTableWidget *m_view = nullptr;
    QTimer m_timer;
};
