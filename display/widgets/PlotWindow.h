#pragma once

#include "TiPlot.h"

#include <QMainWindow>
#include <memory>

class QLabel;

// A top-level window of its own holding a chart, resizable and maximisable:
// a review of a recording (channels of its own) or a second view of another
// chart's channels (the same points, titles and colours, with axes, tracking,
// zoom and cursor of its own). It is deleted when closed, so a closed view
// costs nothing.
class PlotWindow : public QMainWindow {
    Q_OBJECT
public:
    PlotWindow(std::shared_ptr<PlotChannels> channels, TiPlot::ChannelEditing editing, QWidget *parent = nullptr);
    // A second view of what another chart shows.
    PlotWindow(const PlotModel &shown, TiPlot::ChannelEditing editing, QWidget *parent = nullptr);

    TiPlot *Plot() const { return m_plot; }
    // The line under the chart: what the window shows.
    QLabel *Note() const { return m_note; }
    void SetNote(const QString &text);

private:
    PlotWindow(TiPlot *plot, QWidget *parent);

    TiPlot *m_plot = nullptr;
    QLabel *m_note = nullptr;
};
