/*
 * Opens and closes the windows around a main chart: one live window on the main chart's model, and
 * a review window for each recording loaded. Each chart goes through addTools, which gives it an
 * ExportControl child; openReview and SetLiveStamps find that child again to change its columns. A
 * recording passes from OpenRecording through a RecordingLoader to openReview, which takes the
 * result over. m_loading lists the loaders whose result is still wanted, and CloseAll, run when
 * the main window gets a close event, empties it.
 */
#include "PlotWindows.h"

#include "ExportControl.h"
#include "ExportStamps.h"

#include "ChannelStoreFile.h"
#include "DialogFolders.h"
#include "HandlerGuard.h"
#include "LoadRoom.h"
#include "PlotAxis.h"
#include "PlotWindow.h"
#include "RecordingLoader.h"
#include "TiPlot.h"
#include "WindowPlacement.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLocale>
#include <QProgressDialog>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// Shows [lo, hi] on the axis with a little room at both ends, or a unit
// range around a single value.
void showRange(PlotAxis &axis, double lo, double hi, double room)
{
    // With lo = 0, hi = 100 and room = 0.02 the axis starts at -2 and spans 104, so it ends at
    // 102. A single value 5 gives 4.5 to 5.5.
    const double span = hi - lo;
    // The span is tested as well as its ends, because two finite ends can be too far apart for a
    // double: -1e308 to 1e308 overflows to infinity. In all these cases the axis keeps its range.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(span) || span < 0)
        return;
    axis.SetMin(span > 0 ? lo - span * room : lo - 0.5);
    axis.SetSpan(span > 0 ? span * (1 + 2 * room) : 1);
}

QString systemError(int code)
{
    // strerror gives bytes in the locale's encoding, hence fromLocal8Bit.
    return ShortSystemError(QString::fromLocal8Bit(std::strerror(code)));
}

} // namespace

QString PlotWindows::RecordingFailureText(const QString &fileName, const RecordingFailure &f)
{
    using Reason = RecordingFailure::Reason;
    // The absolute path tells the user which folder is meant even when the name was given relative
    // to the working directory.
    const QString file = QFileInfo(fileName).absoluteFilePath();
    const QString cannotOpen = QStringLiteral("Cannot open recording \"%1\". ").arg(file);
    const QLocale c = QLocale::c();
    switch (f.reason) {
    case Reason::CannotOpen:
        if (f.error == ELOOP)
            return QStringLiteral("Cannot open file \"%1\". It is a symlink loop (%2)").arg(file, systemError(f.error));
        return QStringLiteral("Cannot open file \"%1\". %2").arg(file, systemError(f.error));
    case Reason::NotRegular:
        return cannotOpen + QStringLiteral("It is %1, not a regular file").arg(ReadOnlyFile::KindName(f.kind));
    case Reason::TooLarge:
        // Two limits share this reason. Memory is named only if its free amount is known (not
        // negative) and too small; otherwise the message is about the room for the history.
        if (f.availableMemory >= 0 && f.memoryNeeded > f.availableMemory)
            return cannotOpen + QStringLiteral("The file holds %1; reading it needs about %2 of memory and %3 are available")
                                    .arg(c.formattedDataSize(f.size), c.formattedDataSize(f.memoryNeeded),
                                         c.formattedDataSize(f.availableMemory));
        return cannotOpen + LoadRoomRefusal(f.size, -1, f.historyRoom, f.historyDir);
    case Reason::ReadFailed:
        return QStringLiteral("Cannot read recording \"%1\". %2").arg(file, systemError(f.error));
    case Reason::Changed:
        return cannotOpen + QStringLiteral("The file changed while it was read: it is shorter than when it was opened");
    case Reason::BadText:
        return cannotOpen + f.text;
    case Reason::NoMemory:
        return cannotOpen + QStringLiteral("There is not enough memory to hold it.");
    case Reason::None:
        break;
    }
    // Takes off the space that cannotOpen ends with, since no reason follows it.
    return cannotOpen.trimmed();
}

PlotWindows::PlotWindows(QWidget *main, TiPlot *plot) : QObject(main), m_main(main), m_plot(plot)
{
    addTools(m_plot);
    m_plot->AddTool(TiPlot::ToolGroup::View, QStringLiteral("window"), QStringLiteral("Open in Window"),
                    [this] { OpenInWindow(); });
    connect(m_plot, &TiPlot::DataAreaDoubleClicked, this, [this] { OpenInWindow(); });
    main->installEventFilter(this);
}

void PlotWindows::addTools(TiPlot *plot)
{
    // What applies to every chart window: opening a recording, and the
    // measurements of the window's own view.
    plot->AddTool(TiPlot::ToolGroup::Files, QStringLiteral("openrecording"), QStringLiteral("Open Recording"),
                  [this] { OpenRecording(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // The live channels' columns; a review window sets its own.
    auto *exporter = new ExportControl(plot, {true, {}, m_liveStamps});
    // The exporter is a child of the plot, so it lives as long as the tool that calls it, and
    // findChild can reach it later.
    plot->AddTool(TiPlot::ToolGroup::Files, QStringLiteral("exportdata"), QStringLiteral("Export Data"),
                  [exporter] { exporter->Ask(); });
    plot->AddMeasureButtons();
}

PlotWindow *PlotWindows::OpenInWindow()
{
    // There is one live window at a time. If it is there already it is only brought to the front
    // and keeps the axes the user gave it.
    if (!m_live) {
        auto *w = new PlotWindow(m_plot->Model(), TiPlot::ChannelEditing::AxesOnly, m_main);
        w->setWindowTitle(QStringLiteral("Live Plot - %1").arg(m_main->windowTitle()));
        w->Plot()->SetGuard(HandlerGuard::Run);
        addTools(w->Plot());
        // It starts where the main plot is, and goes its own way from there.
        w->Plot()->Model().TakeAxes(m_plot->Model());
        w->Plot()->SetChannelBoxes(m_plot->ChannelBoxes());
        WindowPlacement::Place(w, m_main, m_main->frameGeometry().topLeft() + QPoint(40, 40));
        m_live = w;
    }
    m_live->show();
    m_live->raise();
    m_live->activateWindow();
    return m_live;
}

void PlotWindows::OpenRecording()
{
    const QString name = QFileDialog::getOpenFileName(
        m_main, QStringLiteral("Open Recording"), DialogFolders::ThisRun().Start(DialogFolders::Kind::OpenRecording),
        QStringLiteral("CSV recording (*.csv);;Text files (*.txt *.tsv);;All files (*)"));
    DialogFolders::ThisRun().Used(DialogFolders::Kind::OpenRecording, name);
    // An empty name means the file dialog was cancelled.
    if (!name.isEmpty())
        OpenRecording(name);
}

// The loader returned deletes itself after it has loaded, failed or been cancelled, so a caller
// must not keep the bare pointer beyond that.
RecordingLoader *PlotWindows::OpenRecording(const QString &fileName)
{
    auto *loader = new RecordingLoader(this);
    auto *progress = new QProgressDialog(QStringLiteral("Reading %1 ...").arg(QFileInfo(fileName).fileName()),
                                         QStringLiteral("Cancel"), 0, 1000, m_main);
    progress->setWindowTitle(QStringLiteral("Open Recording"));
    progress->setWindowModality(Qt::NonModal);
    progress->setMinimumDuration(400);
    // The dialog stays until finish deletes it, whatever value it reaches.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setValue(0);
    connect(progress, &QProgressDialog::canceled, loader, &RecordingLoader::Cancel);
    connect(loader, &RecordingLoader::Progress, progress, [progress](qint64 done, qint64 total) {
        // Three quarters read gives 750. The cap at 999 keeps the bar short of full until the
        // loader reports its end.
        if (total > 0)
            progress->setValue(int(std::min<qint64>(999, done * 1000 / total)));
    });
    // A loader that CloseAll() let go hands over nothing: its window would
    // outlive the main window.
    auto finish = [this, loader, progress] {
        // Both deletions are deferred because this runs inside one of the loader's signals. That
        // also keeps the loader alive for openReview, which is called right after. The result is
        // true only if the loader was still listed in m_loading.
        progress->deleteLater();
        loader->deleteLater();
        return m_loading.removeAll(loader) > 0;
    };
    connect(loader, &RecordingLoader::Loaded, this, [this, loader, finish] {
        if (finish())
            openReview(loader);
    });
    connect(loader, &RecordingLoader::Failed, this, [finish, fileName](const RecordingFailure &failure) {
        if (finish())
            HandlerGuard::ShowError(RecordingFailureText(fileName, failure));
    });
    connect(loader, &RecordingLoader::Cancelled, this, finish);
    // Listed before Start, so that a signal emitted from inside Start already finds the loader
    // wanted.
    m_loading.append(loader);
    loader->Start(fileName);
    return loader;
}

void PlotWindows::openReview(RecordingLoader *loader)
{
    // The recording now belongs to this function and goes at its end, so everything taken from it,
    // such as ranges, titles and counts, is read below.
    std::unique_ptr<CsvRecording> r = loader->TakeRecording();
    const QString fileName = loader->FileName();
    auto *w = new PlotWindow(r->channels, TiPlot::ChannelEditing::Channels, m_main);
    w->setWindowTitle(QStringLiteral("%1 - Review").arg(QFileInfo(fileName).fileName()));
    w->Plot()->SetGuard(HandlerGuard::Run);
    // Another recording to open, and statistics and spectra of this one (its
    // rate is typed in the Spectrum window).
    addTools(w->Plot());
    // Its export: ours with its packets (and times, if it keeps them), any
    // other with its own x column.
    w->Plot()->findChild<ExportControl *>()->SetColumns(
        {r->packetColumns, r->xTitle, r->packetColumns ? RecordingStamps(r->channels) : nullptr});

    // The whole recording in view, held still: there is nothing to track.
    PlotModel &m = w->Plot()->Model();
    // The x range is shown exactly, with no room at the ends, while y gets 2 percent at each end
    // so that the extremes do not lie on the frame. Without rows the x axis stays as it was.
    if (r->rows > 0)
        showRange(m.XAxis(), r->xMin, r->xMax, 0);
    if (!r->y.Empty())
        showRange(m.YAxis(), r->y.lo, r->y.hi, 0.02);
    m.PauseAll();

    const QLocale c = QLocale::c();
    if (r->rows == 0)
        w->SetNote(QStringLiteral("%1: a header and no data: there is nothing to show").arg(fileName));
    else
        w->SetNote(QStringLiteral("%1: %2 rows, %3 traces, x = %4")
                       .arg(fileName, c.toString(r->rows), c.toString(r->channels->Count()), r->xTitle));
    // Over the main window, each one a little lower than the one before.
    WindowPlacement::Place(w, m_main, m_main->frameGeometry().topLeft() + QPoint(64, 64 + 24 * (m_reviews.size() % 8)));
    // Appended after placing, so the size used above counts the earlier windows: the third one
    // finds 2 and sits 64 + 48 = 112 pixels down, and the ninth starts again at 64.
    m_reviews.append(w);
    w->show();
    emit ReviewOpened(w);
}

void PlotWindows::SetLiveStamps(std::function<ExportStamp(double x)> stampAt)
{
    // Kept for a live window opened later, then given to the charts that exist now. Review windows
    // keep their own columns. Each chart must have been through addTools, as the exporter found is
    // used directly.
    m_liveStamps = std::move(stampAt);
    for (TiPlot *plot : {m_plot, m_live ? m_live->Plot() : nullptr})
        if (plot)
            plot->findChild<ExportControl *>()->SetColumns({true, {}, m_liveStamps});
}

QList<PlotWindow *> PlotWindows::ReviewWindows() const
{
    QList<PlotWindow *> open;
    // Entries whose window has been deleted read as null. They are passed over here and stay in
    // the list until CloseAll.
    for (const QPointer<PlotWindow> &w : m_reviews)
        if (w)
            open.append(w);
    return open;
}

void PlotWindows::CloseAll()
{
    for (const QPointer<RecordingLoader> &loader : std::as_const(m_loading))
        if (loader)
            loader->Cancel();
    // With the list empty, finish returns false, so a late result opens no window and a late
    // failure shows no error.
    m_loading.clear();
    // ReviewWindows returns a list of its own, so closing a window does not disturb the loop.
    for (PlotWindow *w : ReviewWindows())
        w->close();
    m_reviews.clear();
    if (m_live)
        m_live->close();
}

bool PlotWindows::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_main && event->type() == QEvent::Close)
        CloseAll();
    // The close event is only observed: it goes on to the main window, which still handles it in
    // its own way.
    return QObject::eventFilter(watched, event);
}
