/*
 * Tests the main window's plot and the windows opened from it: the toolbar and its shortcuts, the
 * second live view, the spectrum's choice of channels, and the review windows that show
 * recordings. Each test gets a new main window, already on screen, and a list that collects the
 * error messages. Recordings are written as small CSV files and loaded while the event loop runs,
 * so results are waited for and not read straight after the call. Modal file dialogs are answered
 * by a timer queued before they open.
 */
#include "../HostileTarget.h"
#include "DialogFolders.h"
#include "HandlerGuard.h"
#include "PlotCanvas.h"
#include "PlotWindows.h"
#include "RecordingFile.h"
#include "RecordControl.h"
#include "RecordingLoader.h"
#include "SpectrumWindow.h"
#include "StatisticsWindow.h"
#include "TMemo.h"
#include "Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QScreen>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QLineEdit>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The hints that open the toolbar of the main plot, the second view and a review window alike, in
// the order shown.
const QStringList twelve{"Resume All (Tracking)", "Pause All (Tracking)", "Scroll (Axes)", "Zoom (Axes)",
                         "Zoom Out All Axes", "Zoom In All Axes", "Zoom Box", "Cursor", "Properties",
                         "Copy to Clipboard", "Save to File", "Print"};

// The toolbar as shown: hints, "|" for a separator, a drop-down as
// "Files: its entries".
QStringList hints(const TiPlot *plot)
{
    // Built from visible actions alone. A drop-down's entries become one string, such as "View:
    // Statistics, Spectrum", and an entry that can be checked carries a tick whether or not it is
    // checked at the time.
    QStringList out;
    for (QAction *a : plot->Toolbar()->actions()) {
        if (!a->isVisible())
            continue;
        if (a->isSeparator()) {
            out << QStringLiteral("|");
            continue;
        }
        const auto *dropDown = qobject_cast<QToolButton *>(plot->Toolbar()->widgetForAction(a));
        // Plain buttons are tool buttons too; the menu is what tells a drop-down from them.
        if (!dropDown || !dropDown->menu()) {
            out << a->toolTip();
            continue;
        }
        QStringList entries;
        for (QAction *e : dropDown->menu()->actions())
            entries << e->toolTip() + (e->isCheckable() ? QStringLiteral(" ✓") : QString());
        out << dropDown->text() + QStringLiteral(": ") + entries.join(QStringLiteral(", "));
    }
    return out;
}

// The actions the toolbar has no room for: they go to its extension.
QStringList overflow(const TiPlot *plot)
{
    QStringList out;
    for (QAction *a : plot->Toolbar()->actions()) {
        // An action lacks room if it has no widget, if its widget is hidden, or if the widget
        // reaches outside the toolbar's rectangle. Separators are passed over, as losing one costs
        // the user nothing.
        const QWidget *w = plot->Toolbar()->widgetForAction(a);
        if (a->isVisible() && !a->isSeparator() && (!w || !w->isVisible()
                                                    || !plot->Toolbar()->rect().contains(w->geometry())))
            out << a->toolTip();
    }
    // This is the object name that Qt gives to the button at a toolbar's end which holds what does
    // not fit. It is reported by itself, so that the result is not empty while that button shows.
    const auto *extension = plot->Toolbar()->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
    if (extension && extension->isVisible())
        out << QStringLiteral("(extension)");
    return out;
}

// What follows the twelve in a window of its own, be it the live view or a review window.
const QStringList windowTools{"|", "Files: Open Recording, Export Data", "|", "View: Statistics, Spectrum"};

} // namespace

class TestPlotWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void initTestCase();
    void mainPlotOpensTheSecondView();
    void toolbarHasRoomForThePlannedEntries();
    void shortcutsWorkInTheWholeWindow();
    void dialogsStartInThisRunsFolderOfTheirKind();
    void spectrumListsTheChannelsWhoseBoxesAreSet();
    void recordingOpensInAReviewWindow_data();
    void recordingOpensInAReviewWindow();
    void badRecordingIsShownAndOpensNothing();
    void closingTheMainWindowClosesThemAll();
    void hostileRecordingIsRefusedAtOnce_data();
    void hostileRecordingIsRefusedAtOnce();
    void failureTexts_data();
    void failureTexts();

private:
    PlotWindow *openRecording(const QByteArray &text);

    // Owned by hand: created in init and deleted in cleanup, so a test may close the window but
    // must not delete it.
    TForm1 *m_form = nullptr;
    // One folder for the whole run, so files written by one test are still there for the next.
    QTemporaryDir m_dir;
    QStringList m_shown;
};

// Runs once, before the first window exists. A fixed style keeps button sizes, and with them the
// toolbar's room, from depending on the desktop.
void TestPlotWindows::initTestCase()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
}

// The list outlives the single test and has to be emptied here. The presenter is set before the
// window is built, so that messages from its construction are collected too.
void TestPlotWindows::init()
{
    m_shown.clear();
    HandlerGuard::SetPresenter([this](const QString &, const QString &text) { m_shown << text; });
    m_form = new TForm1;
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
}

// Deleting the window closes what the test left open, with the presenter still in place to take
// any message from that.
void TestPlotWindows::cleanup()
{
    delete m_form;
    HandlerGuard::SetPresenter({});
}

// Writes the text to a file, opens it as a recording and runs the event loop until a review window
// opens, the loader fails or five seconds pass. Returns the window, or null in the other cases and
// when the file could not be written. A failure's message may arrive after the return, so callers
// wait for it.
PlotWindow *TestPlotWindows::openRecording(const QByteArray &text)
{
    // Named by the hash of the text, so different recordings lie side by side: two can be open at
    // once without one overwriting the other.
    const QString name = m_dir.filePath(QStringLiteral("rec-%1.csv").arg(qHash(text)));
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return nullptr;
    // Closing writes out what is still buffered; the loader would otherwise find a short or empty
    // file.
    f.close();
    // Connected before the load starts, so the signal cannot be missed. The second spy needs the
    // loader that the call returns and so comes right after it.
    QSignalSpy opened(&m_form->PlotViews(), &PlotWindows::ReviewOpened);
    QSignalSpy failed(m_form->PlotViews().OpenRecording(name), &RecordingLoader::Failed);
    QDeadlineTimer deadline(5000);
    while (opened.isEmpty() && failed.isEmpty() && !deadline.hasExpired())
        QTest::qWait(5);
    // The window is the signal's first argument.
    return opened.isEmpty() ? nullptr : opened.first().first().value<PlotWindow *>();
}

void TestPlotWindows::mainPlotOpensTheSecondView()
{
    // The main plot's toolbar ends with the entries added after the twelve;
    // the second view's has what applies to it: not recording (the main
    // window's) nor a window of its own.
    TiPlot *main = m_form->iPlot1;
    const QStringList mainHints = twelve
        + QStringList{"|", "Record to File", "Publish", "|",
                      "Files: Open Recording, Export Data, Save Setup, Open Setup", "|",
                      "View: Statistics, Spectrum, Open in Window"};
    QCOMPARE(hints(main), mainHints);
    // The entry sits inside the Files drop-down, yet it is found by its hint like a button and has
    // its own shortcut.
    QCOMPARE(main->Button("Open Recording")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));

    PlotCanvas *canvas = main->Canvas();
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, canvas->DataRect().center());
    // A guarded pointer, since the window deletes itself after closing: it turns null then, which
    // is what the wait below looks for.
    QPointer<PlotWindow> live = m_form->PlotViews().LiveWindow();
    QVERIFY(live);
    QVERIFY(live->isVisible());
    QCOMPARE(hints(live->Plot()), twelve + windowTools);
    // Whole on the main window's screen.
    QVERIFY(QTest::qWaitForWindowExposed(live));
    QVERIFY(m_form->screen()->availableGeometry().contains(live->frameGeometry()));
    // Compares addresses: the second view draws the very channels of the main plot, not a copy
    // that would have to be kept up to date.
    QCOMPARE(&live->Plot()->Model().Channels(), &main->Model().Channels());

    // The button brings the same window up again rather than a second one.
    main->Button("Open in Window")->trigger();
    // The window's address is unchanged, so no new one took its place.
    QCOMPARE(m_form->PlotViews().LiveWindow(), live.data());

    live->close();
    QTRY_VERIFY(!live);
    // The main plot is the one reader left, so the closed view has signed off from the shared
    // channels.
    QCOMPARE(main->Model().Channels().ReaderCount(), 1);
}

void TestPlotWindows::toolbarHasRoomForThePlannedEntries()
{
    // At the window's own size, style and font, with every entry planned
    // for the toolbar (those built already the real ones), nothing falls into the
    // toolbar's extension.
    TiPlot *main = m_form->iPlot1;
    // The premise of the test: the room is measured at this size and in the window's font. If the
    // form's layout changes, this fails first and says why.
    QCOMPARE(main->size(), QSize(585, 497));
    QCOMPARE(main->font(), m_form->font());
    QCOMPARE(overflow(main), QStringList());

    using G = TiPlot::ToolGroup;
    const struct {
        G group;
        const char *hint;
        bool checkable;
    } planned[] = {{G::Toggles, "Trigger", true}, {G::View, "Time Axis", true},
                   {G::Toggles, "Cursors A/B", true}};
    // An entry's place comes from its group, not from the order of these calls.
    for (const auto &p : planned)
        main->AddTool(p.group, QStringLiteral("cursor"), QString::fromLatin1(p.hint), {}, p.checkable);
    // The result of that placing: "Time Axis" goes into the View drop-down ahead of "Open in
    // Window", and "Cursors A/B" stands before "Trigger" although it was added after it.
    const QStringList plan = twelve
        + QStringList{"|", "Record to File", "Publish", "|", "Files: Open Recording, Export Data, Save Setup, Open Setup",
                      "|", "View: Statistics, Spectrum, Time Axis ✓, Open in Window", "Cursors A/B", "Trigger"};
    QCOMPARE(hints(main), plan);
    QTest::qWait(0); // the toolbar lays out again
    QCOMPARE(overflow(main), QStringList());
    // The buttons show their state; the drop-down's checkable entry its mark.
    for (const char *hint : {"Record to File", "Publish", "Cursors A/B", "Trigger"})
        QVERIFY2(main->Button(QString::fromLatin1(hint))->isCheckable(), hint);
    // Open in Window keeps its double click.
    PlotCanvas *canvas = main->Canvas();
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, canvas->DataRect().center());
    // The added tools must not take over the plot's double click, which still opens the second
    // view.
    QTRY_VERIFY(m_form->PlotViews().LiveWindow());
}

void TestPlotWindows::shortcutsWorkInTheWholeWindow()
{
    // Ctrl+R and Ctrl+O, wherever their entries sit and whichever control
    // has the focus; the file dialog starts where this run's last recording
    // was opened from.
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form));
    m_form->Memo1->setFocus();
    int asked = 0;
    // Stands in for the dialog that asks where to record. It counts the question and returns no
    // choice, so no recording starts.
    m_form->Recording().AskFile = [&]() -> std::optional<RecordControl::Choice> {
        ++asked;
        return std::nullopt;
    };
    // Sent to the memo, which takes typed text itself, to show that the shortcut wins over the
    // control with the focus.
    QTest::keyClick(m_form->Memo1, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(asked, 1);

    // Tells the record of folders that a recording was opened from here. The file itself need not
    // exist, as the folder is what counts.
    DialogFolders::ThisRun().Used(DialogFolders::Kind::OpenRecording, m_dir.filePath(QStringLiteral("run.csv")));
    QString started;
    // Has to be queued before the key is sent: the dialog holds up the caller until it closes, and
    // this runs in the dialog's own event loop. If no dialog is up by then, the folder stays empty
    // and the comparison below fails.
    QTimer::singleShot(0, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            started = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    QTest::keyClick(m_form->Edit1, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(started, QDir(m_dir.path()).absolutePath());
    QVERIFY(m_shown.isEmpty());
}

void TestPlotWindows::dialogsStartInThisRunsFolderOfTheirKind()
{
    // Each kind of file in a folder of its own; every dialog starts in its
    // kind's, none in the current folder.
    using Kind = DialogFolders::Kind;
    const struct {
        const char *hint;
        Kind kind;
        const char *folder;
    } dialogs[] = {{"Record to File", Kind::Recording, "recordings"},
                   {"Open Recording", Kind::OpenRecording, "reviewed"},
                   {"Save to File", Kind::Picture, "pictures"}};
    // The folders are set for the three kinds before the first dialog opens, so a dialog that used
    // another kind's folder would start in the wrong one and be noticed. They are created because
    // a dialog cannot start in a folder that is not there.
    for (const auto &d : dialogs) {
        QVERIFY(QDir(m_dir.path()).mkpath(QString::fromLatin1(d.folder)));
        DialogFolders::ThisRun().Used(d.kind, m_dir.filePath(QString::fromLatin1(d.folder) + QStringLiteral("/a")));
    }
    for (const auto &d : dialogs) {
        QString started;
        QTimer::singleShot(0, [&] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                started = dialog->directory().absolutePath();
                dialog->reject();
            }
        });
        // Returns once the timer has rejected the dialog, so the folder has been noted by then.
        m_form->iPlot1->Button(QString::fromLatin1(d.hint))->trigger();
        QCOMPARE(started, QDir(m_dir.filePath(QString::fromLatin1(d.folder))).absolutePath());
    }
    QVERIFY(m_shown.isEmpty());
}

void TestPlotWindows::spectrumListsTheChannelsWhoseBoxesAreSet()
{
    // The main window's boxes 1 and 3 cleared: the spectra of the main
    // plot and of its second view offer channels 2, 4 .. 8 and show 2.
    m_form->ChannelBox(0)->setChecked(false);
    m_form->ChannelBox(2)->setChecked(false);
    // Run on the main plot and on its second view, which has no boxes of its own and must go by
    // the main window's.
    for (TiPlot *plot : {m_form->iPlot1, m_form->PlotViews().OpenInWindow()->Plot()}) {
        SpectrumWindow *w = plot->ShowSpectrum();
        // Indexes count from 0: with 0 and 2 cleared, 1 stands for channel 2 and is the first one
        // left, so it is the one ticked.
        QCOMPARE(w->ListedChannels(), (std::vector<int>{1, 3, 4, 5, 6, 7}));
        QCOMPARE(w->TickedChannels(), std::vector<int>{1});
    }
}

// The first recording has a quoted title with a comma in it, which must stay one field. Its x is
// the packet column, 10 to 12, not the time column. The second has no data rows, and it opens a
// window with a note instead of failing.
void TestPlotWindows::recordingOpensInAReviewWindow_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("note");
    QTest::newRow("ours") << QByteArray("time_s,packet,Channel 1,\"Volts, in\"\n0,10,0.5,1\n0.1,11,-0.5,2\n"
                                        "0.2,12,0,3\n")
                          << QStringList{"Channel 1", "Volts, in"} << ": 3 rows, 2 traces, x = packet";
    QTest::newRow("header only") << QByteArray("time_s,packet,Channel 1\n") << QStringList{"Channel 1"}
                                 << ": a header and no data: there is nothing to show";
}

void TestPlotWindows::recordingOpensInAReviewWindow()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, titles);
    QFETCH(QString, note);
    PlotWindow *w = openRecording(text);
    QVERIFY(w);
    QVERIFY(w->isVisible());
    // Asked of the window flags, as a dialog-like window might come without a maximise button.
    QVERIFY(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(m_form->screen()->availableGeometry().contains(w->frameGeometry()));
    QCOMPARE(hints(w->Plot()), twelve + windowTools);
    // The recording's own channels, one row each.
    QCOMPARE(w->Plot()->ShowStatistics()->View()->rowCount(), titles.size());
    // Only the end of the note is compared, as the text before it depends on the temporary folder.
    QVERIFY2(w->Note()->text().endsWith(note), qPrintable(w->Note()->text()));
    const PlotModel &m = w->Plot()->Model();
    QCOMPARE(m.ChannelCount(), titles.size());
    for (int k = 0; k < titles.size(); ++k)
        QCOMPARE(m.Channel(k).Title(), titles[k]);
    // With tracking on, an axis would move by itself; a recording stays as it was laid out.
    QVERIFY(!m.XAxis().TrackingEnabled() && !m.YAxis().TrackingEnabled());
    // The recording with a header alone has no points and so no range to compare.
    if (m.Channel(0).Count() > 0) {
        // All of it in view.
        QCOMPARE(m.XAxis().Min(), 10.0);
        // The x axis fits the packets exactly, 10 to 12, while the y axis leaves some space beyond
        // the lowest value, -0.5, and the highest, 3.
        QCOMPARE(m.XAxis().Max(), 12.0);
        QVERIFY(m.YAxis().Min() < -0.5 && m.YAxis().Max() > 3);
    }
    QVERIFY(m_shown.isEmpty());
}

void TestPlotWindows::badRecordingIsShownAndOpensNothing()
{
    QVERIFY(!openRecording("time_s,packet,Channel 1\n0,0,1\n0.1,1,1.5,7\n"));
    QTRY_COMPARE(m_shown.size(), 1);
    QVERIFY2(m_shown[0].endsWith("Line 3 has more fields than the header's 3: \"0.1,1,1.5,7\""),
             qPrintable(m_shown[0]));
    QVERIFY(m_form->PlotViews().ReviewWindows().isEmpty());
}

// Two reviews and the live view are open together. First one review is closed alone, then the main
// window, which must take the others along and stop a load still under way.
void TestPlotWindows::closingTheMainWindowClosesThemAll()
{
    QPointer<PlotWindow> a = openRecording("x,y\n0,1\n1,2\n");
    QPointer<PlotWindow> b = openRecording("x,y\n0,3\n1,4\n");
    QPointer<PlotWindow> live = m_form->PlotViews().OpenInWindow();
    QVERIFY(a && b && live);

    // Closing one changes nothing else, and lets go of what it held.
    const std::weak_ptr<PlotChannels> held = a->Plot()->Model().SharedChannels();
    // The weak pointer taken just before does not keep the channels alive, so its expiry shows
    // that the closed window was their last owner.
    a->close();
    QTRY_VERIFY(!a);
    QVERIFY(held.expired());
    QVERIFY(b && b->isVisible() && live && live->isVisible() && m_form->isVisible());
    QCOMPARE(m_form->PlotViews().ReviewWindows(), QList<PlotWindow *>{b.data()});

    // A recording still being read when the main window closes opens nothing.
    const QString pending = m_dir.filePath("pending.csv");
    QFile f(pending);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x,y\n0,1\n");
    f.close();
    // Created after the first two reviews had opened, so its count starts at zero and any signal
    // would come from the pending recording.
    QSignalSpy opened(&m_form->PlotViews(), &PlotWindows::ReviewOpened);
    QPointer<RecordingLoader> loader = m_form->PlotViews().OpenRecording(pending);

    // Follows the call with no wait between them, so that the loader's result is still outstanding
    // when the window closes.
    m_form->close();
    QTRY_VERIFY(!b && !live);
    // The loader goes once its read has ended, and hands over nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!loader, 10000);
    QCOMPARE(opened.size(), 0);
    QVERIFY(m_form->PlotViews().ReviewWindows().isEmpty());
    QVERIFY(m_shown.isEmpty());
}

// What may stand in a recording's place: each is refused at once with a
// message naming it, while the window goes on (an event posted meanwhile
// runs), nothing opens, and the main window still closes.
void TestPlotWindows::hostileRecordingIsRefusedAtOnce_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason"); // the end of the message (the box may add a full stop)
    // Expected for both FIFO rows: whether somebody holds the other end must make no difference.
    const QString fifo = QStringLiteral("It is a FIFO (named pipe), not a regular file");
    QTest::newRow("FIFO nobody writes") << "fifo" << fifo;
    QTest::newRow("FIFO with a writer") << "fifo with peer" << fifo;
    QTest::newRow("link to /dev/zero") << "zero" << "It is a device, not a regular file";
    QTest::newRow("folder") << "folder" << "It is a directory, not a regular file";
    QTest::newRow("symlink loop") << "loop" << "It is a symlink loop (Too many levels of symbolic links)";
    // Just the end is given, because the amounts before it depend on the machine's memory and
    // disk.
    QTest::newRow("huge sparse file") << "sparse" << "are available";
    QTest::newRow("too many columns") << "columns" << "Its header has 65 data columns; at most 64 can be opened";
    QTest::newRow("NUL byte") << "nul" << "Line 2 holds a NUL byte: it is not a text file";
    QTest::newRow("x not finite") << "inf" << "Line 3 field 1 (x) is not a finite number: \"inf,2\"";
}

// Puts the row's target at one path, opens it as a recording and waits for the one message. A
// plain blocking open or read would hang on some of these targets, so a check that comes too late
// shows as a test that stalls.
void TestPlotWindows::hostileRecordingIsRefusedAtOnce()
{
    QFETCH(QString, what);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString name = dir.filePath("target.csv");
    const QByteArray path = QFile::encodeName(name);
    auto write = [&](const QByteArray &text) {
        QFile f(name);
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    };
    int peer = -1;
    if (what.startsWith("fifo")) {
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        // Opening a FIFO for reading and writing does not wait for another process on Linux. The
        // descriptor then counts as a writer that sends nothing: opening for reading would succeed
        // and a read would wait.
        if (what == "fifo with peer")
            QVERIFY((peer = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) >= 0);
    } else if (IsHostileTarget(what)) {
        QVERIFY(MakeHostileTarget(what, name));
    } else if (what == "sparse") {
        // The empty file is created first, then stretched to 1 TiB with no data behind it. It
        // takes up almost no disk, but its size is far beyond what could be loaded.
        QVERIFY(write({}));
        if (::truncate(path.constData(), qint64(1) << 40) != 0)
            QSKIP("this file system takes no terabyte file");
    } else if (what == "columns") {
        // The x column and 65 more, one above the limit of 64.
        QVERIFY(write("x" + QByteArray(",c").repeated(65) + "\n"));
    } else if (what == "nul") {
        // The length is given because the text has a zero in it: four bytes for the header line,
        // then "0,1", the zero and the line feed make nine.
        QVERIFY(write(QByteArray("x,y\n0,1\x00\n", 9)));
    } else if (what == "inf") {
        QVERIFY(write("x,y\n0,1\ninf,2\n"));
    }

    bool posted = false;
    // Queued before the open, to show that the event loop gets its turn while the target is being
    // refused.
    QTimer::singleShot(0, this, [&] { posted = true; });
    QSignalSpy opened(&m_form->PlotViews(), &PlotWindows::ReviewOpened);
    m_form->PlotViews().OpenRecording(name);
    QTRY_COMPARE(m_shown.size(), 1);
    // Kept open until the message has come, so that the FIFO has its writer for the whole attempt.
    if (peer >= 0)
        ::close(peer);
    QVERIFY(posted);
    QVERIFY2(m_shown[0].contains(QFileInfo(name).absoluteFilePath()), qPrintable(m_shown[0]));
    QVERIFY2(m_shown[0].endsWith(reason) || m_shown[0].endsWith(reason + '.'), qPrintable(m_shown[0]));
    QCOMPARE(opened.size(), 0);
    QVERIFY(m_form->PlotViews().ReviewWindows().isEmpty());
    // A refused recording leaves nothing behind that would keep the main window from closing.
    QVERIFY(m_form->close());
    QVERIFY(!m_form->isVisible());
}

// The words for what the reader reports that the table above cannot make
// happen here: a file system gone mid-read, no memory, no room on the
// history's disk.
void TestPlotWindows::failureTexts_data()
{
    using Reason = RecordingFailure::Reason;
    QTest::addColumn<RecordingFailure>("failure");
    QTest::addColumn<QString>("text");
    const QString file = QStringLiteral("/data/rec.csv");
    // One record is reused for the rows and reset between the different reasons, so that no value
    // from an earlier row slips into the next text.
    RecordingFailure f;
    f.reason = Reason::ReadFailed;
    f.error = EIO;
    QTest::newRow("read failed") << f << "Cannot read recording \"/data/rec.csv\". Input/output error";
    f = {};
    f.reason = Reason::Changed;
    QTest::newRow("changed") << f
                             << "Cannot open recording \"/data/rec.csv\". The file changed while it was read: "
                                "it is shorter than when it was opened";
    f = {};
    f.reason = Reason::NoMemory;
    QTest::newRow("no memory") << f << "Cannot open recording \"/data/rec.csv\". There is not enough memory to hold it.";
    f = {};
    f.reason = Reason::TooLarge;
    // Widened before the shift, since 3 shifted by 30 does not fit an int. The three sizes are
    // whole GiB, which the text shows as 3.00, 9.00 and 4.00.
    f.size = qint64(3) << 30;
    f.memoryNeeded = qint64(9) << 30;
    f.availableMemory = qint64(4) << 30;
    QTest::newRow("memory") << f
                            << "Cannot open recording \"/data/rec.csv\". The file holds 3.00 GiB; reading it needs "
                               "about 9.00 GiB of memory and 4.00 GiB are available";
    // Not reset here: the reason, the size and the memory needed carry over. With 16 GiB available
    // the 9 needed now fit, so the text turns to the other limit, 1 GiB of room for a file of 3.
    f.availableMemory = qint64(16) << 30;
    f.historyRoom = qint64(1) << 30;
    f.historyDir = QStringLiteral("/home/u/.cache/varnel");
    QTest::newRow("history room") << f
                                  << "Cannot open recording \"/data/rec.csv\". The file holds 3.00 GiB, more than the "
                                     "1.00 GiB of room left for the history in \"/home/u/.cache/varnel\"";
}

// Calls the wording directly with a made-up failure, so the path in it need not exist.
void TestPlotWindows::failureTexts()
{
    QFETCH(RecordingFailure, failure);
    QFETCH(QString, text);
    QCOMPARE(PlotWindows::RecordingFailureText(QStringLiteral("/data/rec.csv"), failure), text);
}

QTEST_MAIN(TestPlotWindows)
#include "tst_plotwindows.moc"
