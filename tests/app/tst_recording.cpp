#include "../HostileTarget.h"
#include "../PostedEvents.h"
// Recording from the window: every good packet through OnPacket into the CSV
// bit for bit, every byte the port read into a raw capture, a full disk that
// ends the recording with one message, the button and its file dialog, and a
// replayed capture that gives the tool the same counters and values.
#include "../CsvReadBack.h"
#include "../PtyPair.h"
#include "../SmallDisk.h"
#include "../record/FifoPeer.h"
#include "CaptureErrors.h"
#include "CsvRecording.h"
#include "MonotonicClock.h"
#include "BoardPacket.h"
#include "PacketGenerator.h"
#include "PlotCanvas.h"
#include "RecordControl.h"
#include "TComDataPacket.h"
#include "TComPort.h"
#include "TiPlot.h"
#include "Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTest>
#include <atomic>
#include <bit>
#include <charconv>
#include <thread>

namespace {

// The board's stream with a burst of noise before every fifth packet: noise
// holds no start byte, so every packet is good however the bytes are cut.
QByteArray boardStream(int packets, quint64 seed = 1)
{
    PacketGenerator gen(seed);
    QByteArray stream;
    char out[PacketGenerator::MaxOutputBytes];
    for (int n = 0; n < packets; ++n) {
        if (n % 5 == 4)
            gen.QueueFault(PacketFault::NoiseBurst);
        stream.append(out, gen.Next(out).Bytes);
    }
    return stream;
}

// The values of every packet in a stream, in order.
QList<std::array<float, 8>> packetValues(const QByteArray &stream)
{
    QList<std::array<float, 8>> values;
    for (qsizetype at = stream.indexOf('U'); at >= 0 && at + PacketSize <= stream.size();
         at = stream.indexOf('U', at + PacketSize))
        values << DecodeChannels(stream.constData() + at);
    return values;
}

QByteArray fileBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the window shows of a run: the counters and every channel's points.
struct Seen {
    qint32 good, discards;
    quint64 samples;
    QList<QList<double>> points;
    bool operator==(const Seen &) const = default;
};

Seen seen(TForm1 &form)
{
    Seen s{form.Counters.GoodCount(), form.Counters.DiscardCount(), form.Counters.SampleIndex, {}};
    for (int k = 0; k < 8; ++k) {
        QList<double> ys;
        const ChannelPoints &c = form.iPlot1->Channel(k);
        for (qsizetype i = 0; i < c.Count(); ++i)
            ys << c.Point(i).y;
        s.points << ys;
    }
    return s;
}

const QString Sim = QStringLiteral(VARNEL_SIM_PATH);

// The window reads what varnel-sim replays from file, until the simulator ends.
void replayInto(TForm1 &form, const QString &file, qint32 expectGood)
{
    QProcess sim;
    sim.start(Sim, {"--replay", file, "--unpaced", "--no-publish"});
    QVERIFY(sim.waitForReadyRead(5000));
    form.ComPort1->SetPort(QString::fromLocal8Bit(sim.readLine()).trimmed());
    form.ComPort1->Open();
    QTRY_COMPARE_WITH_TIMEOUT(form.Counters.GoodCount(), expectGood, 10000);
    form.ComPort1->Close();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
}

} // namespace

class TestRecording : public QObject {
    Q_OBJECT
private slots:
    void init() { CaptureErrors(m_shown); }
    void cleanup() { HandlerGuard::SetPresenter({}); }
    void csvHoldsEveryGoodPacketBitForBit();
    void unitsAreTakenAtTheStart();
    void rawCaptureHoldsEveryByteThePortRead();
    void fullDiskEndsWithOneMessage();
    void buttonAsksAndToggles();
    void closingTheWindowEndsTheRecording();
    void replayGivesTheSameCountersAndValues();
    void hostileTargetsAreRefusedAtOnce_data();
    void hostileTargetsAreRefusedAtOnce();
    void stalledFifoDoesNotHoldTheWindow();

private:
    QStringList m_shown;
};

void TestRecording::csvHoldsEveryGoodPacketBitForBit()
{
    QTemporaryDir dir;
    const QString name = dir.filePath("r.csv");
    TForm1 form;
    form.iPlot1->Model().Channel(2).SetTitle(QStringLiteral("volts, \"raw\""));
    PlotSettings view = form.iPlot1->Settings();
    view.channels[0].filter = {FilterKind::MovingAverage, 0, 50, 1, 16, 0};
    view.channels[2].filter = {FilterKind::HighPass, 5, 50, 1, 1, 411};
    form.iPlot1->ApplySettings(view);
    form.Recording().Start({name, RecordFormat::Csv});

    // Recording takes the data, not the view: the plot switched off for a
    // while, a channel box cleared, view filters, odd chunk sizes.
    const QByteArray stream = boardStream(3000);
    const QList<std::array<float, 8>> expected = packetValues(stream);
    QCOMPARE(expected.size(), 3000);
    qsizetype at = 0;
    for (int chunk = 0; at < stream.size(); ++chunk) {
        if (chunk == 40)
            form.CheckBox10->click();
        if (chunk == 80)
            form.CheckBox10->click();
        if (chunk == 100)
            form.CheckBox4->setChecked(false);
        const qsizetype n = std::min<qsizetype>(1 + chunk * 37 % 200, stream.size() - at);
        form.ComDataPacket1->RxBuf(stream.constData() + at, n, MonotonicNs());
        at += n;
    }
    form.Recording().Stop();
    QCOMPARE(form.Counters.GoodCount(), 3000);
    // The view shows the filtered points; the history keeps them as they came.
    const PlotChannel &filtered = form.iPlot1->Channel(0);
    QVERIFY(filtered.ShowsFiltered());
    QVERIFY(filtered.ShownPoints().Point(500).y != filtered.Point(500).y);
    // (the packets plotted while the plot was on, in order)
    qsizetype from = 0;
    for (qsizetype i = 0; i < filtered.Count(); ++i) {
        while (from < expected.size() && expected[from][0] != float(filtered.Point(i).y))
            ++from;
        QVERIFY2(from++ < expected.size(), qPrintable(QString::number(i)));
    }

    const CsvLines r = ReadCsvLines(name);
    QCOMPARE(r.header, QByteArray("time_s,packet,Channel 1,Channel 2,\"volts, \"\"raw\"\"\",Channel 4,"
                                  "Channel 5,Channel 6,Channel 7,Channel 8"));
    QVERIFY(r.wellFormed);
    QCOMPARE(r.rows.size(), expected.size());
    for (int n = 0; n < r.rows.size(); ++n) {
        QCOMPARE(r.rows[n].number, quint64(n));
        if (n > 0)
            QVERIFY(r.rows[n].time >= r.rows[n - 1].time);
        for (int k = 0; k < 8; ++k)
            QCOMPARE(std::bit_cast<quint32>(r.rows[n].values[k]), std::bit_cast<quint32>(expected[n][k]));
    }
    QVERIFY(r.rows.first().time >= 0 && r.rows.last().time < 60);
    QVERIFY(m_shown.isEmpty());

    // The tool's own reader gives the same: x the packet number, the floats
    // bit for bit, the titles.
    const std::optional<CsvRecording> back = CsvRecordingReader::Read(fileBytes(name));
    QVERIFY(back);
    QCOMPARE(back->rows, qint64(expected.size()));
    QCOMPARE(back->channels->Count(), 8);
    QCOMPARE(back->channels->Channel(2).Title(), QStringLiteral("volts, \"raw\""));
    for (int k = 0; k < 8; ++k) {
        const PlotChannel &c = back->channels->Channel(k);
        QCOMPARE(c.Count(), qsizetype(expected.size()));
        for (qsizetype n = 0; n < c.Count(); ++n) {
            const PlotPoint p = c.Point(n);
            QCOMPARE(p.x, double(n));
            QCOMPARE(std::bit_cast<quint32>(float(p.y)), std::bit_cast<quint32>(expected[n][k]));
        }
    }
}

void TestRecording::unitsAreTakenAtTheStart()
{
    // Channel 2's unit when the recording starts is the header's and every
    // line's, even after it is changed while the recording runs.
    QTemporaryDir dir;
    const QString name = dir.filePath("u.csv");
    TForm1 form;
    const ChannelUnit force{"N", 10, 0.5};
    form.iPlot1->Model().Channel(1).SetUnit(force);
    form.Recording().Start({name, RecordFormat::Csv});
    const QByteArray stream = boardStream(40);
    const QList<std::array<float, 8>> expected = packetValues(stream);
    form.ComDataPacket1->RxBuf(stream.constData(), stream.size() / 2, MonotonicNs());
    form.iPlot1->Model().Channel(1).SetUnit({"kg", 3, 0});
    form.ComDataPacket1->RxBuf(stream.constData() + stream.size() / 2, stream.size() - stream.size() / 2,
                               MonotonicNs());
    form.Recording().Stop();

    QFile f(name);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    QCOMPARE(lines[0], QByteArray("time_s,packet,Channel 1,Channel 2 (N; gain=10; offset=0.5),Channel 3,Channel 4,"
                                  "Channel 5,Channel 6,Channel 7,Channel 8"));
    QCOMPARE(lines.size() - 1, expected.size());
    for (int n = 0; n < expected.size(); ++n) {
        const QList<QByteArray> fields = lines[n + 1].split(',');
        double v = 0;
        QVERIFY(std::from_chars(fields[3].constData(), fields[3].constData() + fields[3].size(), v).ec == std::errc());
        QCOMPARE(std::bit_cast<quint64>(v), std::bit_cast<quint64>(force.FromVolts(expected[n][1])));
    }
}

void TestRecording::rawCaptureHoldsEveryByteThePortRead()
{
    PtyPair pty;
    QVERIFY(pty.IsValid());
    QTemporaryDir dir;
    const QString name = dir.filePath("r.bin");
    TForm1 form;
    form.ComPort1->SetPort(pty.SlavePath());
    form.ComPort1->Open();
    form.Recording().Start({name, RecordFormat::Raw});

    // Noise, short frames and good packets; then the port closes and opens
    // again and the recording goes on.
    QByteArray sent;
    auto send = [&](const QByteArray &bytes, qint32 good) {
        QVERIFY(pty.Send(bytes));
        sent += bytes;
        QTRY_COMPARE(form.Counters.GoodCount(), good);
    };
    send("junk" + boardStream(200) + "U12\r", 200);
    form.ComPort1->Close();
    form.ComPort1->Open();
    send(boardStream(100, 7), 300);
    QTRY_COMPARE(form.Recording().Recording().FileSize(), sent.size());
    form.Recording().Stop();
    QCOMPARE(fileBytes(name), sent);
    QVERIFY(m_shown.isEmpty());
}

void TestRecording::fullDiskEndsWithOneMessage()
{
    QTemporaryDir dir;
    SmallDisk disk(dir.path(), "128k");
    if (!disk.Mounted())
        QSKIP("cannot mount a tmpfs here");
    const QString name = dir.filePath("r.csv");
    TForm1 form;
    form.Recording().Start({name, RecordFormat::Csv});
    QVERIFY(form.Recording().Button()->isChecked());
    const QByteArray stream = boardStream(4000);
    form.ComDataPacket1->RxBuf(stream.constData(), stream.size(), MonotonicNs());
    QTRY_COMPARE(m_shown.size(), 1);
    QCOMPARE(m_shown.first(), QStringLiteral("Cannot write file \"%1\". No space left on device.").arg(name));
    QVERIFY(!form.Recording().Recording().Recording());
    QVERIFY(!form.Recording().Button()->isChecked());
    QVERIFY(form.Recording().MarkText().isEmpty());

    // The tool goes on, and says nothing more.
    form.ComDataPacket1->RxBuf(stream.constData(), stream.size(), MonotonicNs());
    QCOMPARE(form.Counters.GoodCount(), 8000);
    QVERIFY(DeliverPostedEvents());
    QCOMPARE(m_shown.size(), 1);
    const CsvLines r = ReadCsvLines(name);
    QVERIFY(r.endsWithLf);
    QVERIFY(r.wellFormed);
    QVERIFY(r.rows.size() > 0 && r.rows.size() < 4000);
}

void TestRecording::buttonAsksAndToggles()
{
    QTemporaryDir dir;
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    RecordControl &rc = form.Recording();
    QAction *button = form.iPlot1->Button(QStringLiteral("Record to File"));
    QCOMPARE(button, rc.Button());
    QVERIFY(button->isCheckable());
    QCOMPARE(button->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    // Right after "Print" and a separator.
    const QList<QAction *> actions = form.iPlot1->Toolbar()->actions();
    const qsizetype at = actions.indexOf(button);
    QVERIFY(actions[at - 1]->isSeparator());
    QCOMPARE(actions[at - 2]->toolTip(), QStringLiteral("Print"));

    // Cancelled: nothing starts.
    int asked = 0;
    std::optional<RecordControl::Choice> answer;
    rc.AskFile = [&] {
        ++asked;
        return answer;
    };
    button->trigger();
    QCOMPARE(asked, 1);
    QVERIFY(!button->isChecked());
    QVERIFY(!rc.Recording().Recording());

    // A file that cannot be made: the error box, the button up.
    answer = RecordControl::Choice{dir.filePath("no/such/dir.csv"), RecordFormat::Csv};
    button->trigger();
    QCOMPARE(m_shown.size(), 1);
    QVERIFY(m_shown.first().startsWith(QStringLiteral("Cannot create file \"%1\"").arg(answer->fileName)));
    QVERIFY(!button->isChecked());

    // Chosen: the mark shows while recording, but not in the saved picture.
    const QString picture = dir.filePath("before.png");
    form.iPlot1->SaveToFile(picture);
    answer = RecordControl::Choice{dir.filePath("r.csv"), RecordFormat::Csv};
    QTest::keyClick(&form, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(button->isChecked());
    QVERIFY(rc.Recording().Recording());
    QVERIFY2(rc.MarkText().startsWith(QStringLiteral("REC 0:00:0")), qPrintable(rc.MarkText()));
    const int paints = form.iPlot1->Canvas()->PaintCount();
    QTRY_VERIFY(form.iPlot1->Canvas()->PaintCount() > paints); // the mark is refreshed while idle
    form.iPlot1->SaveToFile(dir.filePath("during.png"));
    QCOMPARE(fileBytes(dir.filePath("during.png")), fileBytes(picture));

    // Pressed again: stopped, the file complete.
    QTest::keyClick(&form, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(asked, 3);
    QVERIFY(!button->isChecked());
    QVERIFY(!rc.Recording().Recording());
    QVERIFY(rc.MarkText().isEmpty());
    QVERIFY(fileBytes(dir.filePath("r.csv")).startsWith("time_s,packet,Channel 1,"));
    QCOMPARE(m_shown.size(), 1);
}

void TestRecording::closingTheWindowEndsTheRecording()
{
    QTemporaryDir dir;
    const QString name = dir.filePath("r.csv");
    TForm1 form;
    form.show();
    form.Recording().Start({name, RecordFormat::Csv});
    const QByteArray stream = boardStream(500);
    form.ComDataPacket1->RxBuf(stream.constData(), stream.size(), MonotonicNs());
    form.close();
    QVERIFY(!form.Recording().Recording().Recording());
    QCOMPARE(ReadCsvLines(name).rows.size(), 500);
}

void TestRecording::replayGivesTheSameCountersAndValues()
{
    // A capture of the board as the tool read it, noise included.
    QTemporaryDir dir;
    const QString capture = dir.filePath("capture.bin");
    const QByteArray stream = "\x01\x02" + boardStream(2000, 3);
    {
        QFile f(capture);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(stream);
    }
    TForm1 direct;
    direct.ComDataPacket1->RxBuf(stream.constData(), stream.size(), 0);
    QCOMPARE(direct.Counters.GoodCount(), 2000);
    QCOMPARE(direct.Counters.DiscardCount(), 401);

    // Replayed into a window that records it as CSV; that CSV replayed again.
    const QString csv = dir.filePath("replayed.csv");
    TForm1 replayed;
    replayed.Recording().Start({csv, RecordFormat::Csv});
    replayInto(replayed, capture, 2000);
    replayed.Recording().Stop();
    QCOMPARE(seen(replayed), seen(direct));

    TForm1 fromCsv;
    replayInto(fromCsv, csv, 2000);
    Seen values = seen(direct);
    values.discards = 0; // a CSV holds the packets alone
    QCOMPARE(seen(fromCsv), values);
    QVERIFY(m_shown.isEmpty());
}

void TestRecording::hostileTargetsAreRefusedAtOnce_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("why");
    QTest::newRow("FIFO without a reader") << "fifo" << "no program reads this FIFO";
    QTest::newRow("link to /dev/zero") << "zero" << "it is a device, not a file";
    QTest::newRow("folder") << "folder" << "it is a folder";
    QTest::newRow("symlink loop") << "loop" << "it is a loop of symbolic links";
}

void TestRecording::hostileTargetsAreRefusedAtOnce()
{
    // Chosen in the dialog, a target that is not a file is refused with a
    // message naming what it is, at once: an event posted before the press
    // runs after it, and the button stays up. Should the press wait in
    // open() for a reader, a thread of the test's opens one after a while,
    // so that the test fails instead of hanging.
    QFETCH(QString, target);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString name = dir.filePath(target);
    std::optional<FifoPeer> fifo;
    if (target == u"fifo") {
        fifo.emplace(name);
        QVERIFY(fifo->Made());
    }
    if (IsHostileTarget(target))
        QVERIFY(MakeHostileTarget(target, name));
    std::atomic<bool> pressed = false;
    std::thread rescue([&] {
        for (int i = 0; i < 300 && !pressed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!pressed && fifo)
            fifo->OpenReader();
    });

    TForm1 form;
    RecordControl &rc = form.Recording();
    rc.AskFile = [&] { return RecordControl::Choice{name, RecordFormat::Csv}; };
    bool posted = false;
    QTimer::singleShot(0, &form, [&] { posted = true; });
    rc.Button()->trigger();
    pressed = true;
    rescue.join();
    QVERIFY(!posted); // the press did not spin the event loop...
    QTRY_VERIFY(posted); // ...and the loop runs on
    QCOMPARE(m_shown, QStringList{QStringLiteral("Cannot record to \"%1\": %2.").arg(name, why)});
    QVERIFY(!rc.Button()->isChecked());
    QVERIFY(!rc.Recording().Recording());
    QVERIFY(QFileInfo(name).isSymLink() || QFileInfo(name).isDir() || target == u"fifo"); // left as it was
}

void TestRecording::stalledFifoDoesNotHoldTheWindow()
{
    // Recording into a FIFO whose reader never reads: the window goes on
    // receiving and running its events while the pipe is full, says once,
    // when the writer's clock has passed 5 s, that the target takes nothing,
    // and closing it ends the recording and closes the FIFO without waiting
    // for the reader.
    QTemporaryDir dir;
    FifoPeer peer(dir.filePath("fifo"));
    QVERIFY(peer.Made() && peer.OpenReader());
    TForm1 form;
    form.show();
    std::atomic<qint64> now = 0;
    std::atomic<int> reads = 0;
    form.Recording().WriterClockNs = [&] {
        ++reads;
        return now.load();
    };
    form.Recording().Start({peer.Path(), RecordFormat::Csv});
    const QByteArray stream = boardStream(2000);
    qint32 good = 0;
    QTRY_VERIFY(([&] {
        form.ComDataPacket1->RxBuf(stream.constData(), stream.size(), MonotonicNs());
        good += 2000;
        return peer.Full();
    }()));
    form.ComDataPacket1->RxBuf(stream.constData(), stream.size(), MonotonicNs());
    good += 2000;
    QCOMPARE(form.Counters.GoodCount(), good);
    bool posted = false;
    QTimer::singleShot(0, &form, [&] { posted = true; });
    QTRY_VERIFY(posted);
    QVERIFY(form.Recording().Recording().Recording());
    QVERIFY(m_shown.isEmpty());
    // Once the writer has read its clock a few times more, it waits for room.
    const int before = reads;
    QTRY_VERIFY(reads > before + 2);
    now += 6'000'000'000;
    QTRY_COMPARE(m_shown, QStringList{QStringLiteral("Recording to \"%1\": the recording target does not take data.")
                                          .arg(peer.Path())});
    QVERIFY(form.Recording().Recording().Recording()); // it goes on
    form.close();
    QVERIFY(!form.Recording().Recording().Recording());
    QVERIFY(peer.Read().startsWith("time_s,packet,"));
    QVERIFY(peer.AtEnd());
    QCOMPARE(m_shown.size(), 1);
}

QTEST_MAIN(TestRecording)
#include "tst_recording.moc"
