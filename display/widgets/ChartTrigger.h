#pragma once

#include "TriggerLevelDrag.h"
#include "TriggerMarks.h"
#include "TriggerSettings.h"
#include "TriggerTracker.h"

#include <QObject>
#include <QPointer>

class PlotCanvas;
class PlotModel;

// Drives one chart's x axis from its trigger. While the trigger is on, the x
// axis does not track: before each paint of the canvas the search is brought
// up to the source channel's newest points and the view is put around the
// newest trigger, keeping the span the axis has (zoom changes it). The y axis
// tracks as before. Pausing the chart (pause, a drag, the cursor) holds the
// view; Single pauses it after its capture, and Resume re-arms it.
class ChartTrigger : public QObject {
    Q_OBJECT
public:
    ChartTrigger(PlotModel &model, PlotCanvas *canvas, QObject *parent = nullptr);
    ~ChartTrigger() override;

    // Arms, changes or turns off the trigger. Returns what was applied: the
    // source kept to a channel, the position to 0 .. 1, and the hysteresis
    // fixed once armed: 1% of the y axis's span, which shows the channels in
    // their units (the search itself runs in the history's volts).
    TriggerSettings Apply(const TriggerSettings &settings);
    // "Resume All" while the trigger is on: the chart follows the trigger
    // again, without the ranges remembered on pause; Single is armed again.
    void Resume();

    const TriggerSettings &Settings() const { return m_settings; }
    const TriggerTracker &Tracker() const { return m_tracker; }
    const TriggerMarks &Marks() const { return m_marks; }
    // Runs the search and sets the view; each paint of the canvas runs it first.
    void Frame();

signals:
    // The level line was dragged to level (in the source channel's unit).
    void LevelDragged(double level);
    // Waiting, triggered, free running or captured changed.
    void StateChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool hasSource() const;
    TriggerCondition condition() const; // in the history's volts
    qsizetype armFrom() const;
    void resumeY();

    PlotModel &m_model;
    QPointer<PlotCanvas> m_canvas; // the chart's children may go before or after this
    TriggerSettings m_settings;
    TriggerTracker m_tracker;
    const PointStore *m_searched = nullptr; // the series the search has read
    TriggerMarks m_marks;
    TriggerLevelDrag m_drag;
    TriggerTracker::State m_state = TriggerTracker::State::Waiting;
    bool m_pausedForCapture = false;
};
