#pragma once

#include "PlotSettings.h"
#include "TriggerSettings.h"

#include "LinkFigures.h"
#include "PlotModel.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class PlotCanvas;
class QAction;
class QProgressBar;
class QTimer;
class QMenu;
class QToolBar;
class QToolButton;
class SpectrumWindow;
class StatisticsWindow;

// The window's eight-channel chart: "Toolbar 1" across the top and the traces
// below. It shows a channel list, its own or one that others fill and own,
// and lends its channels to the store files.
// Another chart may show the same channels with axes of its own.
class TiPlot : public QWidget {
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

    // What the Properties editor shows and changes; ApplySettings is its OK
    // (and a setup's). A bad value raises before anything changes.
    PlotSettings Settings() const;
    // A changed filter is rebuilt over the channel's points with the
    // chart's progress bar; the channel shows its recorded points meanwhile.
    void ApplySettings(const PlotSettings &settings);
    // The packet rate a filter set now is designed for: the link's measured
    // rate, else the one the recording's times give; 0 when neither.
    double PacketRate() const;

    // The chart's trigger; SetTrigger arms, changes or turns it off.
    const TriggerSettings &Trigger() const { return m_trigger; }
    void SetTrigger(const TriggerSettings &trigger);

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
    // The toolbar's action with this hint, also one inside a drop-down.
    QAction *Button(const QString &hint) const;

    // Where an entry after the twelve goes: buttons of their own, whose state
    // shows (Buttons first, Toggles last), or an entry of the "Files" or
    // "View" drop-down. Within its group an entry takes the place the
    // toolbar's plan gives its hint, whatever order the owners add them in;
    // a drop-down shows once it has an entry.
    enum class ToolGroup { Buttons, Files, View, Toggles };
    // The entry runs through the guard like the twelve. Its shortcut works
    // anywhere in the chart's window, in a drop-down too.
    QAction *AddTool(ToolGroup group, const QString &icon, const QString &hint, std::function<void()> handler,
                     bool checkable = false);
    // A button of the Buttons group.
    QAction *AddButton(const QString &icon, const QString &hint, std::function<void()> handler,
                       bool checkable = false)
    {
        return AddTool(ToolGroup::Buttons, icon, hint, std::move(handler), checkable);
    }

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
    // what the link feeding the chart does.
    void AddMeasureButtons(); // "Statistics" and "Spectrum" in "View"
    void SetLinkFigures(std::function<LinkFigures()> figures);
    // Whether channel k's box (its owner's) is set; the spectrum lists only
    // those channels. Without it every channel counts as set.
    using ChannelBoxState = std::function<bool(int k)>;
    void SetChannelBoxes(ChannelBoxState set);
    const ChannelBoxState &ChannelBoxes() const { return m_channelBoxes; }
    StatisticsWindow *ShowStatistics();
    SpectrumWindow *ShowSpectrum();

signals:
    void DataAreaDoubleClicked();
    void TriggerChanged();

protected:
    bool event(QEvent *event) override;

private:
    TiPlot(std::shared_ptr<PlotChannels> channels, std::shared_ptr<ChannelLooks> looks, ChannelEditing editing,
           QWidget *parent);
    QAction *makeAction(const QString &icon, const QString &hint, std::function<void()> handler, bool checkable);
    void updateGroups();
    void watchFilters(); // polls rebuilding filters until all are done

    struct Group {
        QList<QAction *> entries; // in ToolOrder's order
        QMenu *menu = nullptr;    // a drop-down's menu, its button and the button's place
        QToolButton *button = nullptr;
        QAction *place = nullptr;
    };

    PlotModel m_model;
    TriggerSettings m_trigger;
    ChannelEditing m_editing = ChannelEditing::Channels;
    QToolBar *m_toolbar = nullptr;
    PlotCanvas *m_canvas = nullptr;
    QProgressBar *m_progress = nullptr;
    QTimer *m_filterWatch = nullptr;
    Guard m_guard;
    std::function<LinkFigures()> m_linkFigures;
    ChannelBoxState m_channelBoxes;
    StatisticsWindow *m_statistics = nullptr;
    SpectrumWindow *m_spectrum = nullptr;
    Group m_groups[4];
    QAction *m_afterTwelve = nullptr; // separators
    QAction *m_beforeFiles = nullptr;
    QAction *m_beforeView = nullptr;
};
