/*
 * Collects the points to export, hands them to DataExport and shows a progress dialog until the
 * export ends. Ask and Export each build an ExportInput from the model's channels and pass it to
 * start, which adds the column settings and opens the dialog. However the export ends, control
 * comes back through ended, which removes the dialog and emits Ended.
 */
#include "ExportControl.h"

#include "DialogFolders.h"
#include "HandlerGuard.h"
#include "TiPlot.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <cmath>

namespace {

QString dataSize(qint64 bytes)
{
    // The C locale keeps the figures the same whatever the user's language settings are.
    return QLocale::c().formattedDataSize(bytes);
}

QString withoutStop(QString text)
{
    // The caller's message adds its own full stop, so "No space left." must arrive as "No space
    // left" or the text would end in two.
    while (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

} // namespace

ExportControl::ExportControl(TiPlot *plot, Columns columns) : QObject(plot), m_plot(plot), m_columns(std::move(columns))
{
    connect(&m_export, &DataExport::Progress, this, [this](qint64 done, qint64 total) {
        // Held at 999 of 1000, so progress alone does not fill the bar: 500 of 2000 gives 250, and
        // 2000 of 2000 gives 999. The test of total also keeps the division from a zero.
        if (m_progress && total > 0)
            m_progress->setValue(int(std::min<qint64>(999, done * 1000 / total)));
    });
    connect(&m_export, &DataExport::Finished, this, &ExportControl::ended);
    connect(&m_export, &DataExport::Cancelled, this, &ExportControl::ended);
    connect(&m_export, &DataExport::Failed, this, [this](const ExportFailure &f) {
        // Called before the error is shown, so m_progress is already cleared and Ended emitted by
        // the time the box appears.
        ended();
        HandlerGuard::ShowError(FailureText(f));
    });
}

QString ExportControl::FailureText(const ExportFailure &f)
{
    // Starts with a space because it follows a complete sentence. Only the reasons that stop an
    // export already under way add it.
    const QString nothing = QStringLiteral(" Nothing was written.");
    switch (f.reason) {
    case ExportFailure::Reason::NoRoom:
        return QStringLiteral("Cannot export to \"%1\". It needs about %2, and its disk has %3 free.")
            .arg(f.fileName, dataSize(f.bytesNeeded), dataSize(f.bytesFree));
    case ExportFailure::Reason::CannotCreate:
        return QStringLiteral("Cannot create file \"%1\". %2").arg(f.fileName, f.error);
    case ExportFailure::Reason::CannotWrite:
        return QStringLiteral("Cannot write file \"%1\". %2.").arg(f.fileName, withoutStop(f.error)) + nothing;
    case ExportFailure::Reason::ChannelChanged:
        return QStringLiteral("The export to \"%1\" stopped: channel \"%2\" was cleared or removed meanwhile.")
                   .arg(f.fileName, f.channel)
            + nothing;
    case ExportFailure::Reason::None:
        break;
    }
    return QStringLiteral("Cannot export to \"%1\".").arg(f.fileName);
}

void ExportControl::Ask()
{
    // A second press during an export starts nothing; it brings the running export's dialog to the
    // front.
    if (m_export.Running()) {
        if (m_progress)
            m_progress->raise();
        return;
    }
    // Fixed at the press: the points the channels hold now, and the view.
    const PlotAxis &x = m_plot->Model().XAxis();
    const double from = x.Min(), to = x.Max();
    // The infinite bounds leave no finite x out. Both inputs are built before the question is
    // asked, so the counts it shows belong to the very points that are written, even if packets
    // arrive while the dialogs are open.
    ExportInput whole = MakeExportInput(m_plot->Model().SharedChannels(), -INFINITY, INFINITY);
    ExportInput visible = MakeExportInput(m_plot->Model().SharedChannels(), from, to);

    QMessageBox ask(QMessageBox::Question, QStringLiteral("Export Data"),
                    QStringLiteral("Export the whole history of the channels, or only the x range in view?"),
                    QMessageBox::Cancel, m_plot->window());
    const QLocale c = QLocale::c();
    ask.setInformativeText(QStringLiteral("Whole history: %1 points. In view (x from %2 to %3): %4 points.")
                               .arg(c.toString(whole.Points()), c.toString(from, 'g', 10), c.toString(to, 'g', 10),
                                    c.toString(visible.Points())));
    QPushButton *all = ask.addButton(QStringLiteral("Whole History"), QMessageBox::AcceptRole);
    QPushButton *view = ask.addButton(QStringLiteral("Visible Range"), QMessageBox::AcceptRole);
    ask.setDefaultButton(all);
    ask.exec();
    // Cancel, and closing the box in another way, end here.
    if (ask.clickedButton() != all && ask.clickedButton() != view)
        return;

    QString name = QFileDialog::getSaveFileName(m_plot->window(), QStringLiteral("Export Data"),
                                                DialogFolders::ThisRun().Start(DialogFolders::Kind::Export),
                                                QStringLiteral("CSV file (*.csv);;All files (*)"));
    if (name.isEmpty())
        return;
    // "run" becomes "run.csv" and "run.txt" stays. "run.3" stays too, since "3" counts as its
    // suffix.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".csv");
    DialogFolders::ThisRun().Used(DialogFolders::Kind::Export, name);
    start(name, ask.clickedButton() == all ? std::move(whole) : std::move(visible));
}

void ExportControl::Export(const QString &fileName, bool visibleOnly)
{
    const PlotAxis &x = m_plot->Model().XAxis();
    start(fileName, visibleOnly ? MakeExportInput(m_plot->Model().SharedChannels(), x.Min(), x.Max())
                                : MakeExportInput(m_plot->Model().SharedChannels(), -INFINITY, INFINITY));
}

void ExportControl::start(const QString &fileName, ExportInput input)
{
    // The columns are copied in at the start, so a later SetColumns applies to the next export,
    // not to this one.
    input.packetColumns = m_columns.packets;
    input.xTitle = m_columns.xTitle;
    input.stampAt = m_columns.stampAt;
    m_progress = new QProgressDialog(QStringLiteral("Exporting to %1 ...").arg(QFileInfo(fileName).fileName()),
                                     QStringLiteral("Cancel"), 0, 1000, m_plot->window());
    m_progress->setWindowTitle(QStringLiteral("Export Data"));
    m_progress->setWindowModality(Qt::NonModal);
    m_progress->setMinimumDuration(300);
    // The dialog must neither close nor reset itself: ended() removes it when DataExport reports
    // the end.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setValue(0);
    // Connected before Start, so a Cancel reaches the export from its beginning.
    connect(m_progress, &QProgressDialog::canceled, &m_export, &DataExport::Cancel);
    m_export.Start(fileName, std::move(input));
}

void ExportControl::ended()
{
    // Deleted later, not at once, because this may run inside the dialog's own canceled signal.
    if (m_progress)
        m_progress->deleteLater();
    // Progress() returns null from here on, although the dialog itself lives until the event loop
    // deletes it.
    m_progress = nullptr;
    emit Ended();
}
