#include "PlotWindows.h"

#include "HandlerGuard.h"
#include "PlotAxis.h"
#include "PlotWindow.h"
#include "RecordingLoader.h"
#include "TiPlot.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLocale>
#include <QProgressDialog>
#include <QStandardPaths>
#include <cmath>

namespace {

// Shows [lo, hi] on the axis with a little room at both ends, or a unit
// range around a single value.
void showRange(PlotAxis &axis, double lo, double hi, double room)
{
    const double span = hi - lo;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(span) || span < 0)
        return;
    axis.SetMin(span > 0 ? lo - span * room : lo - 0.5);
    axis.SetSpan(span > 0 ? span * (1 + 2 * room) : 1);
}

} // namespace

PlotWindows::PlotWindows(QWidget *main, TiPlot *plot) : QObject(main), m_main(main), m_plot(plot)
{
    // "Open Recording" goes right after "Record to File" (the window puts the
    // separator after "Print"); "Statistics" and "Spectrum" come after it,
    // then "Open in Window" after another separator.
    m_plot->AddButton(QStringLiteral("openrecording"), QStringLiteral("Open Recording"), [this] { OpenRecording(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_plot->AddSeparator();
    m_plot->AddMeasureButtons();
    m_plot->AddSeparator();
    m_plot->AddButton(QStringLiteral("window"), QStringLiteral("Open in Window"), [this] { OpenInWindow(); });
    connect(m_plot, &TiPlot::DataAreaDoubleClicked, this, [this] { OpenInWindow(); });
    main->installEventFilter(this);
}

PlotWindow *PlotWindows::OpenInWindow()
{
    if (!m_live) {
        auto *w = new PlotWindow(m_plot->Model(), TiPlot::ChannelEditing::AxesOnly, m_main);
        w->setWindowTitle(QStringLiteral("Live Plot - %1").arg(m_main->windowTitle()));
        w->Plot()->SetGuard(HandlerGuard::Run);
        // It starts where the main plot is, and goes its own way from there.
        w->Plot()->Model().TakeAxes(m_plot->Model());
        m_live = w;
    }
    m_live->show();
    m_live->raise();
    m_live->activateWindow();
    return m_live;
}

void PlotWindows::OpenRecording()
{
    // In the user's documents, or at home where there is no such folder.
    QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(start).isDir())
        start = QDir::homePath();
    const QString name = QFileDialog::getOpenFileName(
        m_main, QStringLiteral("Open Recording"), start,
        QStringLiteral("CSV recording (*.csv);;Text files (*.txt *.tsv);;All files (*)"));
    if (!name.isEmpty())
        OpenRecording(name);
}

RecordingLoader *PlotWindows::OpenRecording(const QString &fileName)
{
    auto *loader = new RecordingLoader(this);
    auto *progress = new QProgressDialog(QStringLiteral("Reading %1 ...").arg(QFileInfo(fileName).fileName()),
                                         QStringLiteral("Cancel"), 0, 1000, m_main);
    progress->setWindowTitle(QStringLiteral("Open Recording"));
    progress->setWindowModality(Qt::NonModal);
    progress->setMinimumDuration(400);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setValue(0);
    connect(progress, &QProgressDialog::canceled, loader, &RecordingLoader::Cancel);
    connect(loader, &RecordingLoader::Progress, progress, [progress](qint64 done, qint64 total) {
        if (total > 0)
            progress->setValue(int(std::min<qint64>(999, done * 1000 / total)));
    });
    // A loader that CloseAll() let go hands over nothing: its window would
    // outlive the main window.
    auto finish = [this, loader, progress] {
        progress->deleteLater();
        loader->deleteLater();
        return m_loading.removeAll(loader) > 0;
    };
    connect(loader, &RecordingLoader::Loaded, this, [this, loader, finish] {
        if (finish())
            openReview(loader);
    });
    connect(loader, &RecordingLoader::Failed, this, [finish](const QString &message) {
        if (finish())
            HandlerGuard::ShowError(message);
    });
    connect(loader, &RecordingLoader::Cancelled, this, finish);
    m_loading.append(loader);
    loader->Start(fileName);
    return loader;
}

void PlotWindows::openReview(RecordingLoader *loader)
{
    std::unique_ptr<CsvRecording> r = loader->TakeRecording();
    const QString fileName = loader->FileName();
    auto *w = new PlotWindow(r->channels, TiPlot::ChannelEditing::Channels, m_main);
    w->setWindowTitle(QStringLiteral("%1 - Review").arg(QFileInfo(fileName).fileName()));
    w->Plot()->SetGuard(HandlerGuard::Run);
    // Statistics and spectra of the recording; its rate is typed in the Spectrum window.
    w->Plot()->AddSeparator();
    w->Plot()->AddMeasureButtons();

    // The whole recording in view, held still: there is nothing to track.
    PlotModel &m = w->Plot()->Model();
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
    m_reviews.append(w);
    w->show();
    emit ReviewOpened(w);
}

QList<PlotWindow *> PlotWindows::ReviewWindows() const
{
    QList<PlotWindow *> open;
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
    m_loading.clear();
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
    return QObject::eventFilter(watched, event);
}
