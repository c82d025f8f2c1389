#pragma once

#include "FeedChannel.h"
#include "LinkFigures.h"
#include "PlotModel.h"

#include <QWidget>
#include <functional>
#include <memory>

class PlotCanvas;
class QAction;
class QProgressBar;
class QToolBar;
class SpectrumWindow;
class StatisticsWindow;

// The window's eight-channel chart: "Toolbar 1" across the top and the traces
// below. It shows a channel list, its own or one that others fill and own,
// takes the decoder's feed and lends its channels to the store files.
// Another chart may show the same channels with axes of its own.
class TiPlot : public QWidget, public FeedChannel {
    Q_OBJECT
public:
    // Whether the chart's Properties edits its channels or its axes only.
    enum class ChannelEditing { Channels, AxesOnly };

    explicit TiPlot(QWidget *parent = nullptr); // the eight designed channels
    // Channels shared with whoever else holds them, in their designed colours.
    TiPlot(std::shared_ptr<PlotChannels> channels, ChannelEditing editing, QWidget *parent = nullptr);
    // Channels someone else owns and keeps alive longer than the chart.
    TiPlot(PlotChannels &channels, ChannelEditing editing, QWidget *parent = nullptr);
    // A second view of what another chart shows: its channels in its looks.
    TiPlot(const PlotModel &shown, ChannelEditing editing, QWidget *parent = nullptr);
    ~TiPlot() override;

    // The channel at position k; EListError "List index out of bounds (k)" if none.
    PlotChannel &Channel(int k) { return m_model.Channel(k); }
    PlotModel &Model() { return m_model; }

    // Set: append (x, y) to channel k; cleared: clear it. Positions the user
    // removed in the editor are skipped.
    void Feed(int k, quint64 x, float y, bool set) override
    {
        if (set)
            m_model.Channels().Append(k, double(x), double(y));
        else
            m_model.Channels().Clear(k);
    }

    // Toolbar handlers run through this; the window passes its handler guard.
    // Without one, an error is shown in a message box.
    using Guard = std::function<void(const std::function<void()> &)>;
    void SetGuard(Guard guard) { m_guard = std::move(guard); }

    // A bar over the top of the chart for long work on its channels
    // (store files), with its text and percentage.
    void ShowProgress(const QString &text, int percent);
    void HideProgress();
    const QProgressBar *Progress() const { return m_progress; }

    QToolBar *Toolbar() const { return m_toolbar; }
    PlotCanvas *Canvas() const { return m_canvas; }
    QAction *Button(const QString &hint) const; // the toolbar button with this hint
    // Buttons the owner adds after the twelve, run through the guard like those.
    QAction *AddButton(const QString &icon, const QString &hint, std::function<void()> handler,
                       bool checkable = false);
    void AddSeparator();

    // The toolbar's actions.
    void ResumeAll();
    void PauseAll();
    void ZoomAll(double factor);
    void SetCursorShown(bool shown);
    void EditProperties();
    void CopyToClipboard();
    void SaveToFile();
    void SaveToFile(const QString &fileName);
    void Print();

    // The measurement windows over this chart's channels and x range, made
    // on first use and kept; non-modal. With link figures they also show
    // what the link feeding the chart does. The owner adds their buttons
    // where its toolbar has room for them.
    void AddMeasureButtons(); // "Statistics" and "Spectrum"
    void SetLinkFigures(std::function<LinkFigures()> figures);
    StatisticsWindow *ShowStatistics();
    SpectrumWindow *ShowSpectrum();

signals:
    void DataAreaDoubleClicked();

protected:
    bool event(QEvent *event) override;

private:
    TiPlot(std::shared_ptr<PlotChannels> channels, std::shared_ptr<ChannelLooks> looks, ChannelEditing editing,
           QWidget *parent);

    PlotModel m_model;
    ChannelEditing m_editing = ChannelEditing::Channels;
    QToolBar *m_toolbar = nullptr;
    PlotCanvas *m_canvas = nullptr;
    QProgressBar *m_progress = nullptr;
    Guard m_guard;
    std::function<LinkFigures()> m_linkFigures;
    StatisticsWindow *m_statistics = nullptr;
    SpectrumWindow *m_spectrum = nullptr;
};
