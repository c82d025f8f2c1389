#pragma once

#include "PublishDialog.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class Acquisition;
class MqttPublisher;
struct MqttFailure;
class QAction;
class QWidget;
class TiPlot;

// "Publish", the chart's button after "Record to File". Pressing it asks for
// a broker and publishes the pipeline's packets there: every good packet,
// whatever the plot and its channel boxes show. Pressing it again stops.
// The publisher connects, speaks TLS and reconnects on its own thread, so
// the window never waits for the network; a broker away holds batches in
// the publisher's bounded queue. While publishing the chart shows a mark
// beside the REC mark.
class PublishControl : public QObject {
    Q_OBJECT
public:
    // What the status says about the board: its device and line settings.
    struct Source {
        QString device;
        QString lineSettings;
    };
    PublishControl(TiPlot *plot, Acquisition &pipeline, QWidget *window, std::function<Source()> source);
    ~PublishControl() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QAction *Button() const { return m_button; }
    bool Publishing() const { return m_publisher != nullptr; }
    // The running publisher, or null.
    const MqttPublisher *Publisher() const { return m_publisher.get(); }

    // Where to publish, given the last choice of this run (or the defaults);
    // empty when the user cancels. The dialog unless a test puts its own.
    std::function<std::optional<PublishChoice>(const PublishChoice &last)> AskSettings;

    // Starts publishing; throws VarnelError for a choice with a problem.
    void Start(const PublishChoice &choice);
    // Stops: the open batch goes out, the status goes offline. A broker that
    // takes the queue is given at most StopWaitMs; one that is away none.
    void Stop();
    static constexpr int StopWaitMs = 1000;

    // The last choice of this run, else the defaults (the topic after this
    // machine and the port's device).
    PublishChoice LastChoice() const;
    // The choice of this run, if the user (or a setup) made one; a setup's
    // choice is offered at the next press and leaves a running publisher be.
    const std::optional<PublishChoice> &Chosen() const { return m_last; }
    void SetChosen(std::optional<PublishChoice> choice) { m_last = std::move(choice); }
    // The mark's text now, empty while not publishing.
    QString MarkText() const;

private:
    void pressed(bool checked);
    void problem(const MqttFailure &failure);
    void ended();
    void tick();

    TiPlot *m_plot = nullptr;
    Acquisition &m_pipeline;
    QWidget *m_window = nullptr;
    std::function<Source()> m_source;
    QAction *m_button = nullptr;
    std::optional<PublishChoice> m_last; // in memory only, the password too
    std::unique_ptr<MqttPublisher> m_publisher;
    QMetaObject::Connection m_packets;
    quint64 m_published = 0; // packets handed to the publisher
    QTimer m_markTimer;
    qint64 m_markPaintedNs = 0; // monotonic clock of the mark's last paint
};
