/*
 * Records the pipeline's data to a file from a button on the chart. A press goes through pressed()
 * to AskFile and on to Start(), which hands the name, format and channel titles to the pipeline's
 * recorder and then puts up the mark. ended() takes button and mark down again, whether Stop() was
 * called or the recorder reported a failure. Each paint of the mark notes its time, so that the
 * timer can repaint a chart gone still.
 */
#include "RecordControl.h"

#include "Acquisition.h"
#include "ChartMarks.h"
#include "DialogFolders.h"
#include "Error.h"
#include "HandlerGuard.h"
#include "MonotonicClock.h"
#include "PlotCanvas.h"
#include "PlotChannels.h"
#include "RecordMark.h"
#include "RecordMarkText.h"
#include "RecordTarget.h"
#include "TiPlot.h"

#include <QAction>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

namespace {

const QString CsvFilter = QStringLiteral("CSV (*.csv)");
const QString RawFilter = QStringLiteral("Raw bytes (*.bin)");

// The mark follows the chart's frames; when the chart has not painted for
// this long (paused, nothing arriving), it is repainted for the mark alone.
constexpr int MarkIdleMs = 250;

// Regular files and FIFOs are kinds that can be recorded to, so a refusal of one is worded as
// failed access rather than a wrong kind.
QString refusal(const RecordTargetRefused &r)
{
    QString why;
    switch (r.kind) {
    case RecordTargetKind::FifoWithoutReader:
        why = QStringLiteral("no program reads this FIFO");
        break;
    case RecordTargetKind::Folder:
        why = QStringLiteral("it is a folder");
        break;
    case RecordTargetKind::Device:
        why = QStringLiteral("it is a device, not a file");
        break;
    case RecordTargetKind::Socket:
        why = QStringLiteral("it is a socket, not a file");
        break;
    case RecordTargetKind::SymlinkLoop:
        why = QStringLiteral("it is a loop of symbolic links");
        break;
    case RecordTargetKind::Regular:
    case RecordTargetKind::Fifo:
        why = QStringLiteral("it cannot be written");
        break;
    }
    return QStringLiteral("Cannot record to \"%1\": %2.").arg(r.fileName, why);
}

} // namespace

RecordControl::RecordControl(TiPlot *plot, Acquisition &pipeline, QWidget *window)
    : QObject(window), m_plot(plot), m_pipeline(pipeline), m_window(window), m_recorder(pipeline.Recording())
{
    AskFile = [this] { return AskWithDialog(m_window); };
    m_button = m_plot->AddButton(QStringLiteral("record"), QStringLiteral("Record to File"), {}, true);
    m_button->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(m_button, &QAction::triggered, this,
            [this](bool checked) { HandlerGuard::Run([&] { pressed(checked); }); });
    // The button and mark come down before the box is shown, so the chart does not claim a running
    // recording behind it.
    connect(&m_recorder, &Recorder::Failed, this, [this](const QString &message) {
        ended();
        HandlerGuard::ShowError(message);
    });
    // A stall is only reported: the button, the mark and the recorder are left as they are.
    connect(&m_recorder, &Recorder::TargetStalled, this, [](const QString &fileName) {
        HandlerGuard::ShowError(
            QStringLiteral("Recording to \"%1\": the recording target does not take data.").arg(fileName));
    });
    m_markTimer.setInterval(MarkIdleMs);
    connect(&m_markTimer, &QTimer::timeout, this, &RecordControl::refreshMark);
    // Closing the window stops a recording, syncing its file, before the
    // program ends.
    m_window->installEventFilter(this);
}

RecordControl::~RecordControl() = default;

bool RecordControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && m_recorder.Recording())
        HandlerGuard::Run([this] { Stop(); });
    return QObject::eventFilter(watched, event);
}

// Hyphens stand between the hours, minutes and seconds because Windows file names cannot hold a
// colon.
QString RecordControl::DefaultFileName()
{
    return QStringLiteral("varnel-%1.csv")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss")));
}

std::optional<RecordControl::Choice> RecordControl::AskWithDialog(QWidget *parent)
{
    QFileDialog dialog(parent, QStringLiteral("Record to File"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({CsvFilter, RawFilter});
    dialog.selectNameFilter(CsvFilter);
    dialog.setHistory({}); // nothing from earlier runs
    dialog.setDirectory(DialogFolders::ThisRun().Start(DialogFolders::Kind::Recording));
    dialog.selectFile(DefaultFileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // The chosen type decides the format, and the name carries its suffix.
    Choice c;
    c.format = dialog.selectedNameFilter() == RawFilter ? RecordFormat::Raw : RecordFormat::Csv;
    const QString suffix = c.format == RecordFormat::Raw ? QStringLiteral("bin") : QStringLiteral("csv");
    c.fileName = dialog.selectedFiles().first();
    DialogFolders::ThisRun().Used(DialogFolders::Kind::Recording, c.fileName);
    const QFileInfo info(c.fileName);
    const QString current = info.suffix().toLower();
    // A known suffix is cut off and the right one put on: with the CSV type, "run.bin" becomes
    // "run.csv". An unknown one counts as part of the name, so "run.v2" becomes "run.v2.csv".
    if (current == u"csv" || current == u"bin")
        c.fileName.chop(current.size() + 1);
    // info still holds the name from before the cut, so a matching suffix goes back in its own
    // case: "run.CSV" stays "run.CSV".
    if (current != suffix)
        c.fileName += u'.' + suffix;
    else
        c.fileName += u'.' + info.suffix();
    return c;
}

// The button has already changed when triggered arrives, so checked is the new state. setChecked()
// emits toggled but not triggered, so using it here does not call this again.
void RecordControl::pressed(bool checked)
{
    if (!checked) {
        Stop();
        return;
    }
    // Until a recording runs the button stays up; a cancel or a failure
    // leaves it so.
    m_button->setChecked(false);
    const std::optional<Choice> choice = AskFile();
    if (choice)
        Start(*choice);
}

// A running recording is ended first, and stays ended if the new target is refused. Channel titles
// and units are read once, at the start.
void RecordControl::Start(const Choice &choice)
{
    Stop();
    Recorder::Options o;
    o.fileName = choice.fileName;
    o.format = choice.format;
    const PlotChannels &channels = m_pipeline.Channels();
    for (int k = 0; k < channels.Count(); ++k) {
        o.titles << channels.Channel(k).Title();
        o.units << channels.Channel(k).Unit();
    }
    // MarkText() subtracts this from MonotonicNs(), so both must come from the same clock.
    o.startNs = MonotonicNs();
    o.clockNs = WriterClockNs;
    try {
        m_recorder.Start(o);
    } catch (const RecordTargetRefused &r) {
        throw VarnelError(refusal(r));
    }
    // Reached only when the recorder has started: a throw above leaves the button up and no mark
    // set.
    m_button->setChecked(true);
    ChartMarks::Of(m_plot->Canvas()).Set(ChartMarks::Slot::Record, [this](QPainter &p, const QRect &data, int left) {
        m_markPaintedNs = MonotonicNs();
        return PaintRecordMark(p, data, left, MarkText());
    });
    m_markTimer.start();
}

void RecordControl::Stop()
{
    if (!m_recorder.Recording())
        return;
    // Button and mark are reset first, so they are down even if the recorder's Stop() throws.
    ended();
    m_recorder.Stop();
}

void RecordControl::ended()
{
    m_markTimer.stop();
    ChartMarks::Of(m_plot->Canvas()).Set(ChartMarks::Slot::Record, {});
    m_button->setChecked(false);
}

QString RecordControl::MarkText() const
{
    if (!m_recorder.Recording())
        return {};
    return RecordMarkText(MonotonicNs() - m_recorder.StartNs(), m_recorder.FileSize());
}

// The interval is in milliseconds and the clock in nanoseconds, so 250 becomes 250,000,000. A
// paint 100 ms ago asks for nothing; one 300 ms ago asks for an update, whose paint renews
// m_markPaintedNs.
void RecordControl::refreshMark()
{
    // While the chart paints its frames the mark goes with each of them;
    // otherwise it is repainted on its own now and then.
    if (MonotonicNs() - m_markPaintedNs >= qint64(MarkIdleMs) * 1'000'000)
        m_plot->Canvas()->update();
}
