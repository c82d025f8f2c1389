#pragma once

#include "ExportInput.h"
#include "PlotWindow.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class RecordingLoader;
struct RecordingFailure;

class QWidget;

// The chart windows beside the main window: review windows of recordings
// (as many as the user opens) and one second view of the main plot. Adds
// "Open Recording", the measurements and "Open in Window" to the main plot's
// toolbar (the first two to every window's) and opens the second view on a
// double click in the main plot's data area. Closing the main
// window closes them all; closing one changes nothing else.
class PlotWindows : public QObject {
    Q_OBJECT
public:
    PlotWindows(QWidget *main, TiPlot *plot);

    // The second view of the main plot: opened, or brought up if it is open.
    PlotWindow *OpenInWindow();
    // Asks for a CSV recording and opens it.
    void OpenRecording();
    // Reads the file on a worker thread with a progress dialog; the review
    // window opens when it is read. An error is shown in the error box.
    RecordingLoader *OpenRecording(const QString &fileName);

    // The error box's text for a recording that was not opened.
    static QString RecordingFailureText(const QString &fileName, const RecordingFailure &failure);

    // Where "Export Data" of the main plot and its second view takes each
    // x's time and packet from.
    void SetLiveStamps(std::function<ExportStamp(double x)> stampAt);

    PlotWindow *LiveWindow() const { return m_live.data(); }
    QList<PlotWindow *> ReviewWindows() const;
    // Closes every window and cancels the recordings still being read.
    void CloseAll();

signals:
    void ReviewOpened(PlotWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addTools(TiPlot *plot);
    void openReview(RecordingLoader *loader);

    QWidget *m_main = nullptr;
    TiPlot *m_plot = nullptr;
    QPointer<PlotWindow> m_live;
    QList<QPointer<PlotWindow>> m_reviews;
    QList<QPointer<RecordingLoader>> m_loading;
    std::function<ExportStamp(double x)> m_liveStamps;
};
