/*
 * Turns a changed channel box into a load or a save through StoreTransfers, and keeps the boxes,
 * the chart's Properties button and its progress display in step with the transfers. BoxChanged
 * stores the box pointer under its channel number, and started and finished look it up there. Both
 * of them refresh the progress display, which also follows ProgressChanged.
 */
#include "ChannelTransfers.h"

#include "ChannelStore.h"
#include "HandlerGuard.h"
#include "StoreTransfers.h"
#include "TiPlot.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>

ChannelTransfers::ChannelTransfers(StoreTransfers &transfers, TiPlot &plot, QObject *parent)
    : QObject(parent), m_transfers(transfers), m_plot(plot)
{
    connect(&m_transfers, &StoreTransfers::Started, this, &ChannelTransfers::started);
    connect(&m_transfers, &StoreTransfers::ProgressChanged, this, &ChannelTransfers::showProgress);
    connect(&m_transfers, &StoreTransfers::Finished, this, &ChannelTransfers::finished);
}

void ChannelTransfers::BoxChanged(int k, QCheckBox *box, const ChannelStore &store, char decimal)
{
    if (m_transfers.Busy(k) || k < 0 || k >= int(std::size(m_boxes)))
        return;
    // Stored before Load or Save is called: if Started or Finished is emitted from inside that
    // call, the slot already finds this box.
    m_boxes[k] = box;
    if (box->isChecked()) {
        m_transfers.Load(k, store.FileName(k), decimal);
        return;
    }
    store.PrepareSave();
    try {
        m_transfers.Save(k, store.FileName(k), decimal);
    } catch (...) {
        // A failed save sets the box again, so the channel keeps its points
        // and goes on taking live ones instead of being emptied by the next packet.
        box->setChecked(true);
        throw;
    }
}

void ChannelTransfers::started(int k)
{
    if (m_boxes[k])
        m_boxes[k]->setEnabled(false);
    if (QAction *editor = m_plot.Button(QStringLiteral("Properties")))
        editor->setEnabled(false);
    showProgress();
}

void ChannelTransfers::finished(int k, bool save, std::exception_ptr error)
{
    // Only a failed save sets the box again. A failed load leaves the check mark as it is, and in
    // either case the box can be used again.
    if (QCheckBox *box = m_boxes[k]) {
        if (save && error)
            box->setChecked(true);
        box->setEnabled(true);
    }
    showProgress();
    // While another channel's transfer still runs the button stays disabled; the last one to end
    // enables it.
    if (!m_transfers.AnyBusy())
        if (QAction *editor = m_plot.Button(QStringLiteral("Properties")))
            editor->setEnabled(true);
    // Rethrown inside the guard, which shows the error, so that no exception leaves this slot.
    if (error)
        HandlerGuard::Run([&] { std::rethrow_exception(error); });
}

void ChannelTransfers::showProgress()
{
    const StoreTransfers::Progress p = m_transfers.Running();
    if (p.count == 0) {
        m_plot.HideProgress();
        return;
    }
    const QString text = p.count == 1
        ? QStringLiteral("%1 %2").arg(p.save ? QStringLiteral("Saving") : QStringLiteral("Loading"),
                                      QFileInfo(p.fileName).fileName())
        : QStringLiteral("%1 store files").arg(p.count);
    m_plot.ShowProgress(text, p.permille / 10);
}
