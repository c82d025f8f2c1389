// Setups in the window: what "Save Setup" writes opens in a fresh window as
// the same settings (saved again: the same bytes); a file that is refused
// changes nothing; a port missing here leaves the rest applied.
#include "CaptureErrors.h"
#include "ChannelStore.h"
#include "ComSetupChoice.h"
#include "PublishControl.h"
#include "SetupControl.h"
#include "SetupJson.h"
#include "StoreTransfers.h"
#include "TComPort.h"
#include "TiPlot.h"
#include "UniformPacket.h"
#include "Unit1.h"
#include "../FileBytes.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <sys/stat.h>

namespace {

// The tool's start-up values: a file that says nothing but its version.
QByteArray startSetup()
{
    // The reader fills each key the text leaves out with its start-up value, so writing the result
    // gives a complete setup file. The tests edit that text by replacing parts of it, and so
    // depend on its exact spelling and spacing.
    return SetupJson(*ReadSetupJson(R"({"varnelSetup": 1})").setup);
}

} // namespace

// Each test, and each data row, gets its own temporary folder and its own windows. Windows come
// from newForm(), which sets them apart from the machine's ports, locale and store folder; state()
// is the text the tests compare to show that a window did not change.
class TestSetups : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void savedSetupOpensInAFreshWindow_data();
    void savedSetupOpensInAFreshWindow();
    void refusedFilesChangeNothing_data();
    void refusedFilesChangeNothing();
    void missingPortLeavesTheRestApplied();
    void unknownKeysAreListedOnce();
    void refusedWhileAStoreFileMoves();
    void entriesInTheFilesDropDown();

private:
    // The list m_forms owns the window that is returned; cleanup() deletes it, so a test must not.
    TForm1 *newForm();
    // Everything the window would save, for "nothing changed".
    QByteArray state(TForm1 *form) { return SetupJson(form->Setups().Current()); }
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Replaced by each init(), which removes the folder of the run before. It therefore still
    // exists while cleanup() deletes the windows that use it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QList<TForm1 *> m_forms;
    // The messages shown during a run. Tests compare the whole list or its size, so they count on
    // it being empty when they begin and on a single message per refusal.
    QStringList m_shown;
};

void TestSetups::init()
{
    CaptureErrors(m_shown);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSetups::cleanup()
{
    // The windows go while the test's presenter is still set, so an error raised during
    // destruction does not reach the default one. qDeleteAll leaves the dangling pointers in the
    // list; without the clear() the next cleanup would delete them again.
    qDeleteAll(m_forms);
    m_forms.clear();
    HandlerGuard::SetPresenter({});
}

TForm1 *TestSetups::newForm()
{
    auto *form = new TForm1;
    // Listed before it is set up, so cleanup() deletes the window even when a later step or check
    // ends the test.
    m_forms << form;
    form->ListPorts = [] { return QStringList(); }; // no system port is looked at
    // Store files go to the test's own folder, which is empty at the start, so neither the user's
    // files nor an earlier run can affect the result.
    form->SetStore(ChannelStore(m_dir->path()));
    // A fixed decimal point keeps the machine's locale out of the test.
    form->SetDecimalSource([] { return '.'; });
    return form;
}

void TestSetups::savedSetupOpensInAFreshWindow_data()
{
    // One row lies above the 8 channels of a fresh window and one below, so opening the setup has
    // to add a channel in the first and remove two in the second.
    QTest::addColumn<int>("channels"); // the chart has these when saved; a fresh one has 8
    QTest::newRow("a channel added") << 9;
    QTest::newRow("channels removed") << 6;
}

void TestSetups::savedSetupOpensInAFreshWindow()
{
    QFETCH(int, channels);
    TForm1 *first = newForm();
    ComSetupChoice port;
    port.Port = QStringLiteral("Demo");
    // With brCustom the rate comes from CustomBaudRate. Together with even parity and two stop
    // bits this gives the "460800 8E2" that the tooltip check at the end expects.
    port.BaudRate = TBaudRate::brCustom;
    port.CustomBaudRate = 460800;
    port.StopBits = TStopBits::sbTwoStopBits;
    port.Parity = TParityBits::prEven;
    port.FlowControl = TFlowControl::fcSoftware;
    ApplySetupChoice(*first->ComPort1, port);

    PlotSettings chart = first->iPlot1->Settings();
    // Cuts the chart down or leaves it at 8, and the loop below then adds what is missing. For 9,
    // the size stays 8 and one "Extra" is appended; for 6, two channels are dropped and the loop
    // does nothing.
    chart.channels.resize(size_t(std::min(channels, 8)));
    while (int(chart.channels.size()) < channels)
        chart.channels.push_back({-1, QStringLiteral("Extra"), QColor(1, 2, 3)});
    // The settings from here on differ from the start-up ones, because a value equal to its
    // default would look right in the fresh window even if the file had lost it.
    chart.channels[0].title = QStringLiteral("Force");
    chart.channels[0].unit = {QStringLiteral("N"), 10, 0.5};
    chart.channels[1].color = QColor(0, 128, 255);
    FilterSettings bandStop;
    bandStop.kind = FilterKind::BandStop;
    bandStop.mainsHz = 60;
    bandStop.harmonics = 3;
    bandStop.rateHz = 411.5;
    chart.channels[2].filter = bandStop;
    chart.channels[3].shown = false;
    chart.timeAxis = true;
    chart.x = {500, 250, false};
    chart.y = {-10, 20, false};
    first->iPlot1->ApplySettings(chart);
    TriggerSettings trigger;
    trigger.on = true;
    trigger.source = 1;
    trigger.level = 0.75;
    trigger.mode = TriggerMode::Normal;
    // Set after the chart, when the y span is already 20, so the hysteresis fixed on arming is 1%
    // of 20 = 0.2. Armed under the start-up span of 5, it would be taken from that instead.
    first->iPlot1->SetTrigger(trigger);
    PublishChoice publish;
    publish.broker = QStringLiteral("mqtt://broker.lab:1884");
    publish.topicPrefix = QStringLiteral("lab/one");
    publish.format = PublishFormat::Influx;
    publish.user = QStringLiteral("me");
    // Given only to show that it stays out of the file: the saved bytes are searched for it, and
    // the fresh window must come up with an empty password.
    publish.password = "hunter2";
    first->Publishing().SetChosen(publish);

    const QString saved = path(QStringLiteral("lab.json"));
    first->Setups().Save(saved);
    const QByteArray bytes = FileBytes(saved);
    QVERIFY(!bytes.contains("hunter2"));

    TForm1 *fresh = newForm();
    fresh->Setups().Open(saved);
    QCOMPARE(m_shown, QStringList());
    fresh->Setups().Save(path(QStringLiteral("again.json")));
    QCOMPARE(FileBytes(path(QStringLiteral("again.json"))), bytes);

    // And what the window holds is the setup, not only its text.
    QCOMPARE(SetupChoiceOf(*fresh->ComPort1), port);
    // The indexes checked below stay under 6, so the same checks hold for both rows.
    QCOMPARE(fresh->iPlot1->Model().ChannelCount(), channels);
    QCOMPARE(fresh->iPlot1->Channel(0).Title(), QStringLiteral("Force"));
    QVERIFY(fresh->iPlot1->Channel(0).Unit() == (ChannelUnit{QStringLiteral("N"), 10, 0.5}));
    QCOMPARE(fresh->iPlot1->Model().Look(1).color, QColor(0, 128, 255));
    const PlotSettings opened = fresh->iPlot1->Settings();
    QVERIFY(opened.channels[2].filter == bandStop);
    QVERIFY(!opened.channels[3].shown);
    QVERIFY(opened.channels[4].shown);
    QVERIFY(opened.timeAxis);
    QCOMPARE(fresh->iPlot1->Model().XAxis().Min(), 500.0);
    QVERIFY(!fresh->iPlot1->Model().XAxis().TrackingEnabled());
    // Armed, the trigger fixed its hysteresis (1% of the y span); the setup keeps that.
    QCOMPARE(first->iPlot1->Trigger().hysteresis, std::optional<double>(0.2));
    QVERIFY(fresh->iPlot1->Trigger() == first->iPlot1->Trigger());
    QVERIFY(fresh->Publishing().Chosen());
    QCOMPARE(fresh->Publishing().Chosen()->broker, publish.broker);
    QCOMPARE(fresh->Publishing().Chosen()->password, QByteArray()); // never in a setup
    QCOMPARE(fresh->Button2->toolTip(), QStringLiteral("Demo → built-in device, 460800 8E2, flow control Software"));
}

void TestSetups::refusedFilesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("content"); // "fifo", "folder": made so
    QTest::addColumn<QString>("message");    // after 'Cannot open setup "FILE". '

    const QByteArray good = startSetup();
    // Makes a bad file from the good one by changing its text. QByteArray::replace changes every
    // match, so a key that each channel has, such as the gain, goes bad in all of them and the
    // message names the first, channels[0]. The lambda returns by value, so the reference that
    // replace() gives is copied before b is gone.
    auto with = [&good](const char *from, const char *to) {
        QByteArray b = good;
        Q_ASSERT(b.contains(from));
        return b.replace(from, to);
    };
    QTest::newRow("not JSON") << with("\"port\": {", "\"port\": {,")
                              << "It is not valid JSON at line 3, column 12: unterminated object.";
    // Valid JSON, so it passes the parser and is refused for the missing version key instead.
    QTest::newRow("not a setup") << QByteArray("{\"port\": {}}")
                                 << "It is not a Varnel setup: it has no \"varnelSetup\" key.";
    QTest::newRow("bit rate 0") << with("\"baudRate\": 115200", "\"baudRate\": 0")
                                << "\"port.baudRate\" is 0; it must be one of Custom, 110, 300, 600, 1200, 2400, "
                                   "4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000.";
    // One above the upper limit. The bit rate in this file is still 115200, not Custom, so the
    // custom rate is checked even when it is not in use.
    QTest::newRow("custom rate out of range")
        << with("\"customBaudRate\": 9600", "\"customBaudRate\": 12000001")
        << "\"port.customBaudRate\" is 12000001; it must be a whole number from 50 to 12000000.";
    QTest::newRow("unknown filter") << with("\"kind\": \"none\"", "\"kind\": \"notch\"")
                                    << "\"channels[0].filter.kind\" is \"notch\"; it must be one of none, lowPass, "
                                       "highPass, bandStop, movingAverage.";
    // This colour is the start-up colour of the second channel, hence index 1 in the message.
    QTest::newRow("bad colour") << with("\"color\": \"#ffff00\"", "\"color\": \"yellow\"")
                                << "\"channels[1].color\" is \"yellow\"; it must be a colour as #rrggbb or #aarrggbb.";
    QTest::newRow("gain 0") << with("\"gain\": 1", "\"gain\": 0")
                            << "\"channels[0].unit.gain\" is 0; it must be a number other than 0.";
    QTest::newRow("span 0") << with("\"span\": 5", "\"span\": 0")
                            << "\"axes.y.span\" is 0; it must be a number greater than 0.";
    // Sources count from 0, so with 8 channels 8 is the first number past the end.
    QTest::newRow("trigger source") << with("\"source\": 0", "\"source\": 8")
                                    << "\"trigger.source\" is 8; it must be a whole number from 0 to 7.";
    // Opening a FIFO to read normally blocks until a writer comes, and none does here, so the
    // file's type has to be found out without waiting in open().
    QTest::newRow("a FIFO") << QByteArray("fifo") << "It is a FIFO (named pipe), not a regular file.";
    QTest::newRow("a folder") << QByteArray("folder") << "It is a directory, not a regular file.";
}

void TestSetups::refusedFilesChangeNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString file = path(QStringLiteral("bad.json"));
    if (content == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    else if (content == "folder")
        QVERIFY(QDir().mkdir(file));
    else
        WriteFileBytes(file, content);

    TForm1 *form = newForm();
    PlotSettings chart = form->iPlot1->Settings();
    // A bad file made from the start-up setup still holds the start-up title, so if any of it were
    // applied before the refusal, "Mine" would be lost and the states would differ.
    chart.channels[0].title = QStringLiteral("Mine");
    form->iPlot1->ApplySettings(chart);
    const QByteArray before = state(form);

    QAction *open = form->iPlot1->Button(QStringLiteral("Open Setup"));
    QVERIFY(open);
    // Through the guard, as from the toolbar; the file dialog is passed by.
    HandlerGuard::Run([&] { form->Setups().Open(file); });
    QCOMPARE(m_shown, QStringList{QStringLiteral("Cannot open setup \"%1\". ").arg(file) + message});
    QCOMPARE(state(form), before);
}

void TestSetups::missingPortLeavesTheRestApplied()
{
    TForm1 *source = newForm();
    ComSetupChoice port;
    // Nothing makes this file in the test's folder, so the port surely does not exist. The 9600
    // below differs from the start-up 115200, which shows that the other port settings are taken
    // over although the name is not.
    port.Port = path(QStringLiteral("ttyGone"));
    port.BaudRate = TBaudRate::br9600;
    ApplySetupChoice(*source->ComPort1, port);
    PlotSettings chart = source->iPlot1->Settings();
    chart.channels[2].title = QStringLiteral("Pressure");
    source->iPlot1->ApplySettings(chart);
    const QString file = path(QStringLiteral("elsewhere.json"));
    source->Setups().Save(file);

    TForm1 *form = newForm();
    HandlerGuard::Run([&] { form->Setups().Open(file); });
    // The two-argument arg() fills both places in one pass, so a "%1" inside a path would not be
    // replaced in turn.
    QCOMPARE(m_shown, QStringList{QStringLiteral("The setup \"%1\" is applied, but its port \"%2\" does not exist "
                                                 "here; the port stays \"COM1\".")
                                      .arg(file, port.Port)});
    QCOMPARE(form->ComPort1->Port(), QStringLiteral("COM1"));
    QCOMPARE(form->ComPort1->BaudRate(), TBaudRate::br9600);
    QCOMPARE(form->iPlot1->Channel(2).Title(), QStringLiteral("Pressure"));
}

void TestSetups::unknownKeysAreListedOnce()
{
    QByteArray json = startSetup();
    json.replace("\"varnelSetup\": 1,", "\"varnelSetup\": 1, \"comment\": \"bench 3\",");
    // This title occurs once, so both changes land in channels[3]. The known key beside the
    // unknown one must still be applied, which the last check of the test confirms.
    json.replace("\"title\": \"Channel 4\"", "\"title\": \"Strain\", \"colour\": \"red\"");
    const QString file = path(QStringLiteral("newer.json"));
    WriteFileBytes(file, json);

    TForm1 *form = newForm();
    HandlerGuard::Run([&] { form->Setups().Open(file); });
    // COM1, the start-up port, is no device here either: one message says both.
    QCOMPARE(m_shown.size(), 1);
    // Only the end is compared, since the text about the missing port comes first in the same
    // message.
    QVERIFY2(m_shown[0].endsWith(QStringLiteral("These keys of \"%1\" are not part of a setup and were ignored: "
                                                "comment, channels[3].colour.")
                                     .arg(file)),
             qPrintable(m_shown[0]));
    QCOMPARE(form->iPlot1->Channel(3).Title(), QStringLiteral("Strain"));
}

void TestSetups::refusedWhileAStoreFileMoves()
{
    TForm1 *form = newForm();
    const QString file = path(QStringLiteral("setup.json"));
    Setup other;
    other.plot = form->iPlot1->Settings();
    // The setup is valid and differs from the window's, so only the running save can be the reason
    // for the refusal, and applying it would show in state().
    other.plot.channels[0].title = QStringLiteral("Other");
    WriteFileBytes(file, SetupJson(other));

    for (int n = 0; n < 20000; ++n)
        form->Pipeline().OnPacket(UniformPacket(n));
    // With both thresholds at 0 the save goes to the worker whatever its size, and so is still
    // under way when Open is called.
    form->Transfers().SetWorkerThreshold(0, 0);
    // Made before the click, so the signal cannot be missed.
    QSignalSpy finished(&form->Transfers(), &StoreTransfers::Finished);
    form->CheckBox1->click(); // saves channel 1 on the worker
    // Without this check the test could go on with no save running, and the refusal would then
    // fail for a misleading reason.
    QVERIFY(form->Transfers().AnyBusy());
    const QByteArray before = state(form);
    HandlerGuard::Run([&] { form->Setups().Open(file); });
    QCOMPARE(m_shown.size(), 1);
    QVERIFY(m_shown[0].contains(QStringLiteral("while a store file is saved or loaded")));
    QCOMPARE(state(form), before);
    // Lets the save end before cleanup() deletes the window. wait() counts only signals that
    // arrive while it runs, so nothing above may run the event loop long enough to deliver
    // Finished early.
    QVERIFY(finished.wait(5000));
}

void TestSetups::entriesInTheFilesDropDown()
{
    TForm1 *form = newForm();
    auto *files = form->iPlot1->Toolbar()->findChild<QToolButton *>(QStringLiteral("Files"));
    QVERIFY(files && files->menu());
    QStringList entries;
    for (QAction *a : files->menu()->actions())
        entries << a->text();
    // indexOf gives -1 for an absent entry, so a missing "Save Setup" fails here: -1 is never
    // greater than the other index. The next check wants "Open Setup" directly after it.
    QVERIFY(entries.indexOf(QStringLiteral("Save Setup")) > entries.indexOf(QStringLiteral("Open Recording")));
    QCOMPARE(entries.indexOf(QStringLiteral("Open Setup")), entries.indexOf(QStringLiteral("Save Setup")) + 1);
    QCOMPARE(form->iPlot1->Button(QStringLiteral("Save Setup"))->shortcut(),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    QCOMPARE(form->iPlot1->Button(QStringLiteral("Open Setup"))->shortcut(),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
}

// The windows need a QApplication, which this main creates because QtWidgets is in use. The moc
// file is included below since the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestSetups)
#include "tst_setups.moc"
