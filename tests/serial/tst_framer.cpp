/*
 * Tests TComDataPacket, which cuts a byte stream into packets and discarded noise. A Rig feeds
 * chunks through RxBuf and records the handler calls in order; the tests compare those events, the
 * bytes still held and the collecting flag with hand-written tables. A packet begins at a start
 * byte and ends at the full size, or at a stop byte if fewer bytes than that are buffered, so how
 * the stream is split can change the result. The random and exhaustive tests leave the expected
 * result to the model in framercheck.
 */
#include "Error.h"
#include "FramerCheck.h"
#include "TComDataPacket.h"

#include <QRandomGenerator>
#include <QTest>

using framercheck::Event;

namespace {

// "U", 26 data bytes (no carriage return, no U or u, zero and 0xFF among
// them), carriage return.
QByteArray cleanFrame(int seed = 0)
{
    // One start byte, 26 data bytes and one stop byte make up the packet size of 28 that Rig sets.
    QByteArray f(28, '\0');
    f[0] = 'U';
    for (int i = 1; i < 27; ++i) {
        // The seed shifts the whole pattern so that frames can be told apart. With seed 1 and i =
        // 2 this gives 106 + 11 = 117, which is 'u', so 0xFF takes its place.
        char c = char((i * 53 + seed * 11) & 0xFF);
        if (c == '\r' || c == 'U' || c == 'u')
            c = char(0xFF);
        f[i] = c;
    }
    // A zero byte in each frame would expose handling that treats the data as a C string.
    f[1] = '\0';
    f[27] = '\r';
    return f;
}

// Filler without start bytes, so it cannot begin a packet. It is not free of stop bytes: index 38
// gives 38 * 7 + 3 = 269, which masks to 13, a carriage return. Runs of up to 38 bytes hold none,
// which the short-frame tests rely on.
QByteArray noise(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) {
        char c = char((i * 7 + 3) & 0xFF);
        b[i] = (c == 'U' || c == 'u') ? 'x' : c;
    }
    return b;
}

// These build expected events in the form that Rig::record writes, so both lists compare directly.
QByteArray P(const QByteArray &b) { return 'P' + b; }
QByteArray D(const QByteArray &b) { return 'D' + b; }

// Splits a stream into one-byte chunks, the finest split RxBuf can get.
QList<QByteArray> bytesOf(const QByteArray &stream)
{
    QList<QByteArray> chunks;
    for (char c : stream)
        chunks << QByteArray(1, c);
    return chunks;
}

// A framer with the system's settings whose events are recorded as "P..." and
// "D..." (kind, then the bytes).
struct Rig {
    TComDataPacket framer;
    QList<QByteArray> events;
    QList<qint64> stamps; // each packet's read time
    // Index, from zero, of the event whose handler throws; -1 means none.
    int throwOnEvent = -1;

    Rig()
    {
        // Changes made while loading do not flush. The handlers are attached afterwards and
        // capture this, so a Rig must stay where it was built.
        framer.BeginLoading();
        framer.SetCaseInsensitive(true);
        framer.SetSize(28);
        framer.EndLoading();
        framer.OnPacket = [this](QByteArrayView b, qint64 readTimeNs) {
            stamps << readTimeNs;
            record('P', b);
        };
        framer.OnDiscard = [this](QByteArrayView b) { record('D', b); };
    }
    void record(char kind, QByteArrayView b)
    {
        // The event is stored before the throw, so the failing call appears in the list as well.
        // Its index is met once, so later events pass normally.
        events << kind + b.toByteArray();
        if (events.size() - 1 == throwOnEvent)
            throw framercheck::HandlerFault();
    }
    void feed(const QByteArray &chunk, qint64 readTimeNs = 0)
    {
        framer.RxBuf(chunk.constData(), chunk.size(), readTimeNs);
    }
};

// Logs each call as a sign and the link's address, so a test can check the order of calls and
// which link they were for.
class FakeHost : public ComLinkHost {
public:
    void RegisterLink(ComLink *link) override { log << "+" + QByteArray::number(quintptr(link)); }
    void UnregisterLink(ComLink *link) override { log << "-" + QByteArray::number(quintptr(link)); }
    QList<QByteArray> log;
};

} // namespace

class TestFramer : public QObject {
    Q_OBJECT
private slots:
    void edgeCases_data();
    void edgeCases();
    void handlerExceptions_data();
    void handlerExceptions();
    void settingWrites_data();
    void settingWrites();
    void unsupportedSettingsAreRefused();
    void comPortMovesRegistration();
    void chunkFedFromHandlerFollowsThePass();
    void startFoundAtEveryOffset();
    void otherSizeAndCaseSensitive();
    void randomStreams();
    void randomCleanStreamsIgnoreTheSplit();
};

void TestFramer::edgeCases_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("events");
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<bool>("collecting");
    // The same outcome when the stream arrives byte by byte.
    QTest::addColumn<bool>("bytewiseToo");

    const QByteArray f = cleanFrame(), g = cleanFrame(1);
    QByteArray cr10 = cleanFrame(2);
    // The tenth byte is a stop byte inside a full-length frame; whether it ends the packet depends
    // on how many bytes are buffered when it is examined.
    cr10[9] = '\r';
    QByteArray withStarts = cleanFrame(3);
    withStarts[5] = 'U';
    withStarts[6] = 'u';
    QByteArray noStop = f;
    noStop[27] = 'z';
    const QByteArray short12 = "U" + noise(10) + "\r";

    // Each row lists the chunks, the expected events, the bytes left over, whether a packet is
    // being collected at the end, and whether the byte-by-byte run must agree.
    QTest::newRow("clean frame") << QList{f} << QList{P(f)} << QByteArray() << false << true;
    QTest::newRow("clean frame in 11 + 17") << QList{f.left(11), f.mid(11)} << QList{P(f)} << QByteArray() << false
                                            << true;
    QTest::newRow("two frames in one chunk") << QList{f + g} << QList{P(f), P(g)} << QByteArray() << false << true;
    // All 28 bytes are there at once, so the size decides and the stop byte at index 9 counts as
    // data.
    QTest::newRow("carriage return at 10, one chunk") << QList{cr10} << QList{P(cr10)} << QByteArray() << false
                                                      << false;
    // Here the stop byte arrives with ten bytes buffered and ends the packet. The other 18 bytes
    // hold no start byte, so they become noise that is given up when the next frame starts.
    QTest::newRow("carriage return at 10, byte by byte")
        << bytesOf(cr10 + f) << QList{P(cr10.left(10)), D(cr10.mid(10)), P(f)} << QByteArray() << false << false;
    QTest::newRow("start bytes inside a packet are data") << QList{withStarts} << QList{P(withStarts)} << QByteArray()
                                                          << false << true;
    QTest::newRow("noise before a frame") << QList{noise(3) + f} << QList{D(noise(3)), P(f)} << QByteArray() << false
                                          << true;
    // Noise is held from chunk to chunk and handed over in one piece once a start byte turns up;
    // its carriage returns have no effect.
    QTest::newRow("noise over chunks is one discard")
        << QList<QByteArray>{"ab\r", noise(40), "\r\r" + f} << QList{D("ab\r" + noise(40) + "\r\r"), P(f)}
        << QByteArray() << false << true;
    // The stray u takes the packet's first place, so 28 bytes are u plus the first 27 of the
    // frame. The frame's own carriage return is left over and held as noise.
    QTest::newRow("lower-case u in noise starts a packet")
        << QList{"ab" + QByteArray("u") + f} << QList<QByteArray>{D("ab"), P("u" + f.left(27))} << QByteArray("\r")
        << false << true;
    QTest::newRow("28 bytes without a stop byte") << QList{noStop} << QList{P(noStop)} << QByteArray() << false
                                                  << true;
    QTest::newRow("start and stop only") << QList<QByteArray>{"U\r"} << QList<QByteArray>{"PU\r"} << QByteArray()
                                         << false << true;
    QTest::newRow("short frame") << QList{short12} << QList{P(short12)} << QByteArray() << false << true;
    // In one chunk 40 bytes are buffered, so the packet takes 28: the 12 short ones and 16 of the
    // clean frame. Byte by byte the short frame would end at its own stop byte.
    QTest::newRow("short frame then clean frame, one chunk")
        << QList{short12 + f} << QList{P(short12 + f.left(16))} << f.mid(16) << false << false;
    // Six bytes are fewer than the packet size, so each carriage return ends a packet here.
    QTest::newRow("short frames back to back") << QList<QByteArray>{"U1\ru2\r"}
                                               << QList<QByteArray>{"PU1\r", "Pu2\r"} << QByteArray() << false << true;
    // Ten bytes are held, and 18 of the next frame fill the packet to 28. The ten bytes left have
    // no start byte, so nothing is being collected.
    QTest::newRow("partial frame completed by the next chunk")
        << QList{"U" + noise(9), f} << QList{P("U" + noise(9) + f.left(18))} << f.mid(18) << false << true;
    QTest::newRow("incomplete frame is held") << QList{f.left(27)} << QList<QByteArray>{} << f.left(27) << true
                                              << true;
    // One byte below the buffer limit of 1024 nothing is flushed; the next row adds that byte and
    // gets the flush.
    QTest::newRow("1023 noise bytes are held") << QList{noise(1023)} << QList<QByteArray>{} << noise(1023) << false
                                               << true;
    QTest::newRow("1024 noise bytes are flushed") << QList{noise(1024)} << QList{D(noise(1024))} << QByteArray()
                                                  << false << true;
    // The limit is applied after the whole chunk is taken in, so all 1500 bytes go in one discard.
    QTest::newRow("1500 noise bytes, one chunk") << QList{noise(1500)} << QList{D(noise(1500))} << QByteArray()
                                                 << false << false;
    // Fed singly, the bytes reach the limit at 1024 and are flushed there; the remaining 476 are
    // held.
    QTest::newRow("1500 noise bytes, byte by byte") << bytesOf(noise(1500)) << QList{D(noise(1024))}
                                                    << noise(1500).mid(1024) << false << false;
    // The frame is found before the limit is checked, so the noise goes out as an ordinary discard
    // and the frame survives.
    QTest::newRow("1200 noise bytes and a frame, one chunk")
        << QList{noise(1200) + f} << QList{D(noise(1200)), P(f)} << QByteArray() << false << false;
}

void TestFramer::edgeCases()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, events);
    QFETCH(QByteArray, held);
    QFETCH(bool, collecting);
    QFETCH(bool, bytewiseToo);

    QList<QList<QByteArray>> splits{chunks};
    // The second run sends the same bytes one at a time and must end in the same state. Each run
    // has its own Rig, so nothing carries over.
    if (bytewiseToo)
        splits << bytesOf(chunks.join());
    for (const QList<QByteArray> &split : splits) {
        Rig rig;
        for (const QByteArray &chunk : split)
            rig.feed(chunk);
        QCOMPARE(rig.events, events);
        QCOMPARE(rig.framer.PendingText().toByteArray(), held);
        QCOMPARE(rig.framer.Collecting(), collecting);
    }
}

void TestFramer::handlerExceptions_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("throwOnEvent");
    QTest::addColumn<QList<QByteArray>>("events");
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<bool>("collecting");

    const QByteArray f = cleanFrame(), g = cleanFrame(1), h = cleanFrame(2);
    // The throw ends the pass after the first packet. Two complete frames stay in the buffer, and
    // collecting is false because their start has not been looked for yet.
    QTest::newRow("packet handler: the rest is held unexamined")
        << f + g + h << 0 << QList{P(f)} << g + h << false;
    // The start byte was already found when the discard handler ran, so the frame stays held with
    // collecting true.
    QTest::newRow("discard handler: the frame is held") << noise(3) + f << 0 << QList{D(noise(3))} << f << true;
    // The buffer is empty even though the handler threw, so the same bytes are not reported twice.
    QTest::newRow("flush handler: emptied anyway") << noise(1100) << 0 << QList{D(noise(1100))} << QByteArray()
                                                   << false;
    // The packet handler throws, yet the 1100 bytes behind it exceed the limit and are still
    // flushed in the same call. The exception reaches the caller all the same.
    QTest::newRow("overflow check still runs") << f + noise(1100) << 0 << QList{P(f), D(noise(1100))}
                                               << QByteArray() << false;
}

void TestFramer::handlerExceptions()
{
    QFETCH(QByteArray, chunk);
    QFETCH(int, throwOnEvent);
    QFETCH(QList<QByteArray>, events);
    QFETCH(QByteArray, held);
    QFETCH(bool, collecting);

    Rig rig;
    rig.throwOnEvent = throwOnEvent;
    // The handler's exception must come out of RxBuf unchanged in type.
    QVERIFY_THROWS_EXCEPTION(framercheck::HandlerFault, rig.feed(chunk));
    QCOMPARE(rig.events, events);
    QCOMPARE(rig.framer.PendingText().toByteArray(), held);
    QCOMPARE(rig.framer.Collecting(), collecting);

    // The next chunk frames what was held, as if nothing had happened.
    const QByteArray next = cleanFrame(7);
    // A fresh framer given the held bytes and the new chunk together serves as the reference;
    // mid() skips the events recorded before the throw.
    rig.feed(next);
    Rig plain;
    plain.feed(held + next);
    QCOMPARE(rig.events.mid(events.size()), plain.events);
}

void TestFramer::settingWrites_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<bool>("newValue");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("flushes");

    const char *names[] = {"Size", "StartString", "StopString", "CaseInsensitive", "IncludeStrings",
                           "MaxBufferSize"};
    for (int s = 0; s < 6; ++s) {
        // Size, start string, stop string and case handling decide how bytes are framed, so a
        // change to them discards what is held. The last two settings do not flush.
        const bool flushing = s < 4;
        QTest::addRow("%s same", names[s]) << s << false << false << false;
        if (s == 4)
            continue; // true is its only value
        QTest::addRow("%s new", names[s]) << s << true << false << flushing;
        // Between BeginLoading and EndLoading a new value must not flush, and EndLoading must not
        // make up for it.
        QTest::addRow("%s new while loading", names[s]) << s << true << true << false;
    }
}

void TestFramer::settingWrites()
{
    QFETCH(int, setting);
    QFETCH(bool, newValue);
    QFETCH(bool, loading);
    QFETCH(bool, flushes);

    // One held text is an unfinished packet and the other is noise, so both states of Collecting
    // are tried.
    for (const QByteArray &heldBytes : {QByteArray("U12"), noise(5)}) {
        Rig rig;
        rig.feed(heldBytes);
        const bool wasCollecting = rig.framer.Collecting();
        TComDataPacket &fr = rig.framer;
        if (loading)
            fr.BeginLoading();
        switch (setting) {
        // The second value in each choice is the one already in force. Case handling starts as
        // true, hence the negation.
        case 0: fr.SetSize(newValue ? 27 : 28); break;
        case 1: fr.SetStartString(newValue ? "V" : "U"); break;
        case 2: fr.SetStopString(newValue ? "\n" : "\r"); break;
        case 3: fr.SetCaseInsensitive(!newValue); break;
        case 4: fr.SetIncludeStrings(true); break;
        case 5: fr.SetMaxBufferSize(newValue ? 2048 : 1024); break;
        }
        if (loading)
            fr.EndLoading();
        if (flushes) {
            // An unfinished packet is given up as a discard too, as one event, and collecting ends
            // with it.
            QCOMPARE(rig.events, QList{D(heldBytes)});
            QVERIFY(fr.PendingText().isEmpty());
            QVERIFY(!fr.Collecting());
        } else {
            QVERIFY(rig.events.isEmpty());
            QCOMPARE(fr.PendingText().toByteArray(), heldBytes);
            QCOMPARE(fr.Collecting(), wasCollecting);
        }
    }
}

void TestFramer::unsupportedSettingsAreRefused()
{
    Rig rig;
    rig.feed("U12");
    TComDataPacket &fr = rig.framer;
    // Start and stop strings must be exactly one byte here, a size of zero is refused, and the
    // strings cannot be left out of the packet. A refused write must change neither the setting
    // nor the held bytes.
    QVERIFY_THROWS_EXCEPTION(VarnelError, fr.SetStartString(""));
    QVERIFY_THROWS_EXCEPTION(VarnelError, fr.SetStartString("UU"));
    QVERIFY_THROWS_EXCEPTION(VarnelError, fr.SetStopString(""));
    QVERIFY_THROWS_EXCEPTION(VarnelError, fr.SetStopString("\r\n"));
    QVERIFY_THROWS_EXCEPTION(VarnelError, fr.SetSize(0));
    QVERIFY_THROWS_EXCEPTION(VarnelError, fr.SetIncludeStrings(false));
    QCOMPARE(fr.StartString(), QByteArray("U"));
    QCOMPARE(fr.StopString(), QByteArray("\r"));
    QCOMPARE(fr.Size(), 28);
    QVERIFY(fr.IncludeStrings());
    QCOMPARE(fr.PendingText().toByteArray(), QByteArray("U12"));
    QVERIFY(rig.events.isEmpty());
}

void TestFramer::comPortMovesRegistration()
{
    // The hosts are declared outside the inner block so that they outlive the framer, whose
    // destructor still calls one of them.
    FakeHost a, b;
    {
        Rig rig;
        TComDataPacket &fr = rig.framer;
        // The host receives a ComLink pointer, and a base part may lie at another address than the
        // whole object, so the address is taken after the cast.
        const QByteArray id = QByteArray::number(quintptr(static_cast<ComLink *>(&fr)));
        rig.feed("U12");
        fr.SetComPort(&a);
        // Setting the same port again must not register twice.
        fr.SetComPort(&a);
        QCOMPARE(a.log, QList{"+" + id});
        fr.SetComPort(&b);
        QCOMPARE(a.log, QList({"+" + id, "-" + id}));
        QCOMPARE(b.log, QList{"+" + id});
        QCOMPARE(fr.ComPort(), &b);
        // Moving the registration keeps what is held.
        QCOMPARE(fr.PendingText().toByteArray(), QByteArray("U12"));
        QVERIFY(fr.Collecting());
        QVERIFY(rig.events.isEmpty());
        // Cleared so that the entry checked after the block can come from the destructor alone.
        b.log.clear();
    }
    // Destroyed, the framer withdraws from its port.
    QCOMPARE(b.log.size(), 1);
    QVERIFY(b.log[0].startsWith('-'));
}

void TestFramer::chunkFedFromHandlerFollowsThePass()
{
    Rig rig;
    const QByteArray f = cleanFrame(), g = cleanFrame(1);
    bool fed = false;
    // This replaces the handler set by Rig, so it has to record stamps and events itself.
    rig.framer.OnPacket = [&](QByteArrayView b, qint64 readTimeNs) {
        rig.stamps << readTimeNs;
        rig.record('P', b);
        if (!fed) {
            // Set before feeding, so that the packet completed by the extra chunk does not feed
            // another one.
            fed = true;
            rig.feed(g, 2);
        }
    };
    rig.feed(f + "U" + noise(3), 1);
    // The bytes fed from inside the handler go behind the rest of the current chunk: U and three
    // noise bytes, then 24 bytes of g, make 28. Four bytes of g remain.
    QCOMPARE(rig.events, QList({P(f), P("U" + noise(3) + g.left(24))}));
    // The second packet ends in the chunk fed from the handler.
    QCOMPARE(rig.stamps, QList<qint64>({1, 2}));
    QCOMPARE(rig.framer.PendingText().toByteArray(), g.mid(24));
}

void TestFramer::startFoundAtEveryOffset()
{
    // The start search runs in wide steps; a start byte at any offset from
    // where the search resumes, or none, must give what the model gives. The
    // filler holds bytes one bit away from "U" and "u".
    const char filler[] = {'a', char(0xF5), char(0xD5), 'T', 'V', '\0', char(0xFF), 't', 'v', '5'};
    // The lengths go up to 150, so that start bytes fall into many positions of a wide step and
    // into tails shorter than one.
    for (int total = 1; total <= 150; ++total) {
        QByteArray base(total, '\0');
        for (int i = 0; i < total; ++i)
            base[i] = filler[i % std::size(filler)];
        // Position -1 stands for a stream without a start byte.
        for (int pos = -1; pos < total; ++pos) {
            QByteArray stream = base;
            // Odd positions get the lower-case and even ones the upper-case byte, so both forms
            // are tried.
            if (pos >= 0)
                stream[pos] = pos % 2 ? 'u' : 'U';
            // The first chunk moves the point where the search resumes, so a start byte is met at
            // different distances from it. The prefix must be shorter than the stream, or the
            // second chunk would be empty.
            for (int prefix : {0, 5, 17}) {
                if (prefix >= total)
                    continue;
                std::string error;
                // Runs the framer and the model over both chunks; an empty error text means that
                // they agree.
                framercheck::runChunks({stream.left(prefix), stream.mid(prefix)}, {}, error);
                QVERIFY2(error.empty(), qPrintable(QStringLiteral("length %1, start at %2, after %3: %4")
                                                       .arg(total).arg(pos).arg(prefix)
                                                       .arg(QString::fromStdString(error))));
            }
        }
    }
}

void TestFramer::otherSizeAndCaseSensitive()
{
    // Not the system's settings, but supported: a longer packet whose stop
    // byte search goes past a few bytes, and only "U" starting a packet.
    Rig rig;
    rig.framer.SetSize(40);
    // With case sensitivity on, u is plain noise before a packet and plain data inside one.
    rig.framer.SetCaseInsensitive(false);
    const QByteArray body(36, 'a');
    // From U on there are 1 + 36 + 1 = 38 bytes, fewer than the size of 40, so the carriage return
    // ends the packet. The next line makes 39.
    rig.feed("u1U" + body + "\r");
    rig.feed("uU" + body + "u\r");
    QCOMPARE(rig.events, QList({D("u1"), P("U" + body + "\r"), D("u"), P("U" + body + "u\r")}));
}

void TestFramer::randomStreams()
{
    // Mixtures of clean, broken and short frames, noise, start bytes and
    // carriage returns, cut at random, checked against the plain model.
    QRandomGenerator rng(20261222);
    // The generator has a fixed seed, so the round number in a failure message leads back to the
    // same stream.
    for (int round = 0; round < 300; ++round) {
        QByteArray stream;
        const int pieces = int(rng.bounded(1, 60));
        for (int p = 0; p < pieces; ++p) {
            switch (rng.bounded(8)) {
            case 0:
            case 1: stream += cleanFrame(int(rng.bounded(100))); break;
            case 2: {
                QByteArray f = cleanFrame(int(rng.bounded(100)));
                // One byte between start and stop becomes a carriage return or a start byte,
                // giving a frame that may end early depending on the split.
                f[int(rng.bounded(1, 27))] = "\rUu"[rng.bounded(3)];
                stream += f;
                break;
            }
            // With 0 to 26 noise bytes the frame is 2 to 28 bytes long, up to exactly the full
            // size.
            case 3: stream += "U" + noise(int(rng.bounded(27))) + "\r"; break;
            // About one noise run in eight is 900 to 1599 bytes long, on either side of the
            // 1024-byte limit.
            case 4: stream += noise(rng.bounded(8) ? int(rng.bounded(1, 100)) : int(rng.bounded(900, 1600))); break;
            case 5: stream += "Uu\r"[rng.bounded(3)]; break;
            default:
                for (int i = int(rng.bounded(1, 40)); i > 0; --i)
                    stream += char(rng.bounded(256));
            }
        }
        std::vector<qsizetype> lengths;
        const int scale = int(rng.bounded(4));
        for (qsizetype total = 0; total < stream.size();) {
            // Scale 0 gives chunks of 1 to 3 bytes, scale 1 up to 59, and the other two up to
            // 4999, so some rounds split frames finely and others pack many into one chunk. The
            // last length may exceed what is left of the stream.
            const qsizetype n = scale == 0 ? rng.bounded(1, 4) : scale == 1 ? rng.bounded(1, 60) : rng.bounded(1, 5000);
            lengths.push_back(n);
            total += n;
        }
        std::vector<size_t> throwAt;
        // Every fifth round makes two handler calls throw, one among events 0 to 9 and a later one
        // among events 10 to 39.
        if (round % 5 == 4)
            throwAt = {size_t(rng.bounded(10)), size_t(rng.bounded(10, 40))};
        const std::string error = framercheck::checkStream(stream, lengths, throwAt);
        QVERIFY2(error.empty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(QString::fromStdString(error))));
    }
}

void TestFramer::randomCleanStreamsIgnoreTheSplit()
{
    // 28-byte frames (start bytes allowed in the data) between noise runs
    // shorter than the overflow bound: any split gives the same events.
    QRandomGenerator rng(77);
    for (int round = 0; round < 200; ++round) {
        QByteArray stream;
        for (int p = int(rng.bounded(1, 80)); p > 0; --p) {
            if (rng.bounded(3) == 0) {
                // The upper bound is exclusive, so a run has at most 1023 bytes, and a frame
                // follows each run. Noise therefore cannot reach the limit of 1024, where the
                // split would matter.
                QByteArray n = noise(int(rng.bounded(1, 1024)));
                // A stop byte right after a packet must be taken as noise, so half the runs begin
                // with one.
                n[0] = rng.bounded(2) ? '\r' : n[0];
                stream += n;
            }
            QByteArray f = cleanFrame(int(rng.bounded(100)));
            f[0] = rng.bounded(2) ? 'U' : 'u';
            // Start bytes are scattered over indexes 1 to 27. No carriage return is put at indexes
            // 1 to 26, since it could end the packet early in some splits.
            for (int i = 0; i < 3; ++i)
                f[int(rng.bounded(1, 28))] = "Uu"[rng.bounded(2)];
            // Half the frames end in an arbitrary byte, so the packet has to end by its size.
            if (rng.bounded(2))
                f[27] = char(rng.bounded(256));
            stream += f;
        }
        std::vector<qsizetype> lengths;
        for (qsizetype total = 0; total < stream.size();) {
            // Half the chunks are at most 29 bytes long, close to the frame size; the others reach
            // 4096.
            const qsizetype n = rng.bounded(1, rng.bounded(2) ? 30 : 4097);
            lengths.push_back(n);
            total += n;
        }
        bool independent = false;
        const std::string error = framercheck::checkStream(stream, lengths, {}, &independent);
        QVERIFY2(error.empty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(QString::fromStdString(error))));
        // Guards the generator above: if the result for a stream depended on its split, the round
        // would not test what it is meant to.
        QVERIFY2(independent, qPrintable(QStringLiteral("round %1 made a split-dependent stream").arg(round)));
    }
}

QTEST_GUILESS_MAIN(TestFramer)
#include "tst_framer.moc"
