/*
 * Wraps a chart in a window of its own: both public constructors make the chart and hand it to the
 * private one, which takes it over and lays it out above a note line.
 */
#include "PlotWindow.h"

#include <QLabel>
#include <QStatusBar>

PlotWindow::PlotWindow(std::shared_ptr<PlotChannels> channels, TiPlot::ChannelEditing editing, QWidget *parent)
    : PlotWindow(new TiPlot(std::move(channels), editing), parent)
{
}

PlotWindow::PlotWindow(const PlotModel &shown, TiPlot::ChannelEditing editing, QWidget *parent)
    : PlotWindow(new TiPlot(shown, editing), parent)
{
}

PlotWindow::PlotWindow(TiPlot *plot, QWidget *parent) : QMainWindow(parent), m_plot(plot)
{
    // The window must live on the heap; pointers to it dangle once it is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    m_plot->setParent(this);
    m_plot->setObjectName(QStringLiteral("iPlot"));
    setCentralWidget(m_plot);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("Note"));
    statusBar()->addWidget(m_note, 1);
    statusBar()->setSizeGripEnabled(true);
    statusBar()->hide();
    resize(900, 600);
}

void PlotWindow::SetNote(const QString &text)
{
    m_note->setText(text);
    statusBar()->setVisible(!text.isEmpty());
}
