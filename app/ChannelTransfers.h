#pragma once

#include <QObject>
#include <exception>

class ChannelStore;
class QCheckBox;
class StoreTransfers;
class TiPlot;

// What the channel boxes do with the store files: clearing a box saves its
// channel to the file and empties it, setting it loads the file back. The
// pipeline's transfers do the work; here a box waits (disabled) while its
// transfer runs on the worker, the chart shows the progress, its editor
// waits too (it could remove the channel under the worker), and errors are
// shown.
class ChannelTransfers : public QObject {
    Q_OBJECT
public:
    ChannelTransfers(StoreTransfers &transfers, TiPlot &plot, QObject *parent = nullptr);

    // The handler of channel k's box, after the user changed it. A transfer
    // done at once throws its error; one on the worker shows it when it ends.
    void BoxChanged(int k, QCheckBox *box, const ChannelStore &store, char decimal);

private:
    void started(int k);
    void finished(int k, bool save, std::exception_ptr error);
    void showProgress();

    StoreTransfers &m_transfers;
    TiPlot &m_plot;
    QCheckBox *m_boxes[8] = {};
};
