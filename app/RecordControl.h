#pragma once

#include "RecordFormat.h"
#include "Recorder.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

class Acquisition;
class QAction;
class QWidget;
class TiPlot;

// "Record to File", added to the end of the window's chart's toolbar (the
// window puts the separator before it). Pressing it asks for a file and
// starts the pipeline's recorder: every good packet (CSV) or every byte the
// port reads (raw), whatever the plot and its channel boxes show, across
// closing and reopening the port. Pressing it again stops. While recording the
// chart shows the REC mark; a recording that ends by itself is shown in the
// error box and the button comes up.
class RecordControl : public QObject {
    Q_OBJECT
public:
    RecordControl(TiPlot *plot, Acquisition &pipeline, QWidget *window);
    ~RecordControl() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QAction *Button() const { return m_button; }
    const Recorder &Recording() const { return m_recorder; }

    struct Choice {
        QString fileName;
        RecordFormat format = RecordFormat::Csv;
    };
    // Where to record; empty when the user cancels. The save dialog unless a
    // test puts its own.
    std::function<std::optional<Choice>()> AskFile;
    // The writer's clock for its sync and its stall report; the system's
    // unless a test puts its own.
    std::function<qint64()> WriterClockNs;

    // Starts recording into the choice's file; throws VarnelError.
    void Start(const Choice &choice);
    // Stops, syncing the file; throws VarnelError when that fails.
    void Stop();
    // The mark's text now, empty while not recording.
    QString MarkText() const;

    // The save dialog: where the last recording of this run went (else the
    // documents folder), named after the start time, CSV or raw bytes.
    static std::optional<Choice> AskWithDialog(QWidget *parent);
    // The default file name for a recording started now.
    static QString DefaultFileName();

private:
    void pressed(bool checked);
    void ended();
    void refreshMark();

    TiPlot *m_plot = nullptr;
    Acquisition &m_pipeline;
    QWidget *m_window = nullptr;
    QAction *m_button = nullptr;
    Recorder &m_recorder; // the pipeline's, fed while it records
    QTimer m_markTimer;
    qint64 m_markPaintedNs = 0; // monotonic clock of the mark's last paint
};
