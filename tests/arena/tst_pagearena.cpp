/*
 * Checks that memory handed out by the arena keeps its address and bytes while sealing moves it to
 * a file, and that limits on memory, disk and address space are respected. The tests fill pieces
 * with a seeded pattern, seal them, and mostly call WaitForSeals before reading counters, since a
 * seal may still be under way when Seal returns. An ArenaRegion is a growing range on top of an
 * arena: Reserve extends it, Written marks what is settled, WillWrite reopens it and Release gives
 * it back. Each region is declared after its arena, so it is destroyed first.
 */
#include "ArenaRegion.h"
#include "PageArena.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qint64 KiB = 1024;

// With the default budget of 0 no sealed piece is held back in memory, and the small chunks make
// the file grow many times within a few megabytes.
PageArena::Config smallConfig(const QString &dir, qint64 budget = 0)
{
    PageArena::Config c;
    c.dir = dir;
    c.memoryBudget = budget;
    c.chunkSize = 256 * KiB;
    c.slabSize = 64 * KiB;
    // No reserve is kept, so a fairly full disk on the test machine does not trigger that refusal;
    // keptReserveStopsGrowth sets both fields itself.
    c.keepFreeBytes = 0;
    c.keepFreePercent = 0;
    return c;
}

// Byte i is (7 * i + seed) modulo 256: seed 3 gives 3, 10, 17 and so on. The pattern repeats after
// 256 bytes, so pieces are told apart by their seed modulo 256, and holds must be given the seed
// used here.
void fill(void *p, qint64 bytes, int seed)
{
    auto *b = static_cast<unsigned char *>(p);
    for (qint64 i = 0; i < bytes; ++i)
        b[i] = static_cast<unsigned char>((i * 7 + seed) & 0xff);
}

bool holds(const void *p, qint64 bytes, int seed)
{
    auto *b = static_cast<const unsigned char *>(p);
    for (qint64 i = 0; i < bytes; ++i)
        if (b[i] != static_cast<unsigned char>((i * 7 + seed) & 0xff))
            return false;
    return true;
}

// A small tmpfs of its own, for a disk that fills; empty when mounting is not allowed.
struct SmallDisk {
    QTemporaryDir dir;
    bool mounted = false;
    explicit SmallDisk(const char *size)
    {
        const QByteArray options = QByteArray("size=") + size + ",mode=0700";
        mounted = dir.isValid()
                  && ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    // The body runs before the member dir is destroyed, so the tmpfs is detached before the
    // directory itself is removed. MNT_DETACH lets the unmount go through even while a file on it
    // is open.
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
};

} // namespace

class TestPageArena : public QObject {
    Q_OBJECT
private slots:
    void sealedPiecesKeepTheirAddressAndContents();
    void regionGrowsInPlaceAndSeals();
    void rewriteBelowTheSealedEnd();
    void memoryBudgetIsNeverSealed();
    void fileIsNeverVisible();
    void releaseGivesDiskBack();
    void fullDiskIsRefusedOnceAndRecovers();
    void keptReserveStopsGrowth();
    void unusableFolderFallsBackToMemory();
    void smallAddressSpaceStillHolds();
};

// Pieces written in memory and sealed move to the file at the same address,
// with the same bytes, across many chunks of file growth.
void TestPageArena::sealedPiecesKeepTheirAddressAndContents()
{
    QTemporaryDir dir;
    PageArena arena(smallConfig(dir.path()));
    std::vector<std::pair<void *, qint64>> pieces;
    for (int i = 0; i < 200; ++i) {
        // Sizes cycle through 40, 4 and 100 KiB, which makes 9548 KiB over 200 pieces, well past
        // the 2048 KiB checked below.
        const qint64 bytes = (i % 3 == 0 ? 40 : i % 3 == 1 ? 4 : 100) * KiB;
        void *p = arena.Allocate(bytes);
        QVERIFY2(p, qPrintable(QString::number(i)));
        QCOMPARE(static_cast<unsigned char *>(p)[bytes - 1], 0); // zero-filled
        fill(p, bytes, i);
        arena.Seal(p, bytes);
        pieces.emplace_back(p, bytes);
    }
    arena.WaitForSeals();
    QVERIFY(arena.FileBytes() > 8 * 256 * KiB);
    QCOMPARE(arena.MemoryBytes(), 0);
    for (int i = 0; i < int(pieces.size()); ++i)
        QVERIFY2(holds(pieces[i].first, pieces[i].second, i), qPrintable(QString::number(i)));
    // A released piece comes back zeroed and writable; the others are untouched.
    arena.Release(pieces[10].first, pieces[10].second);
    // Piece 10 is 4 KiB, and asking for the same size again must return the same address. Its byte
    // 5 held 5 * 7 + 10 = 45, so a 0 there shows that the old contents are gone.
    void *again = arena.Allocate(pieces[10].second);
    QCOMPARE(again, pieces[10].first);
    QCOMPARE(static_cast<unsigned char *>(again)[5], 0);
    fill(again, pieces[10].second, 10);
    for (int i = 0; i < int(pieces.size()); ++i)
        QVERIFY(holds(pieces[i].first, pieces[i].second, i));
}

void TestPageArena::regionGrowsInPlaceAndSeals()
{
    QTemporaryDir dir;
    PageArena arena(smallConfig(dir.path()));
    ArenaRegion region(arena);
    char *const base = region.Data();
    qint64 written = 0;
    // Growth by half: 10240, 15360, 23040 bytes and so on, up to about 9.6 MiB. A step fills just
    // the new tail, with its start offset as the seed, so the older bytes have to survive the
    // later calls to Reserve.
    for (qint64 want = 10 * KiB; want <= 12 * 1024 * KiB; want = want * 3 / 2) {
        QVERIFY(region.Reserve(want));
        QVERIFY(region.Capacity() >= want);
        QCOMPARE(region.Data(), base);
        fill(base + written, want - written, int(written));
        region.Written(want);
        written = want;
    }
    arena.WaitForSeals();
    QVERIFY(arena.FileBytes() >= 8 * 1024 * KiB); // the settled steps are in the file
    QVERIFY(arena.MemoryBytes() > 0);             // the end is still memory
    qint64 at = 0;
    // Walks the same series again, so each slice is checked with the bounds and seed it was
    // written with.
    for (qint64 want = 10 * KiB; want <= 12 * 1024 * KiB; want = want * 3 / 2) {
        QVERIFY(holds(base + at, want - at, int(at)));
        at = want;
    }
    region.Release();
    QCOMPARE(arena.MemoryBytes() + arena.FileBytes(), 0);
    QVERIFY(region.Reserve(KiB));
    QCOMPARE(region.Data(), base);
    QCOMPARE(region.Data()[0], '\0');
}

// Bytes below the sealed end may be written again once WillWrite has said so:
// whether their seal was waiting, being written or done, the new bytes stay.
void TestPageArena::rewriteBelowTheSealedEnd()
{
    QTemporaryDir dir;
    PageArena arena(smallConfig(dir.path()));
    ArenaRegion region(arena);
    const qint64 size = 20 * 1024 * KiB;
    QVERIFY(region.Reserve(size));
    for (int round = 0; round < 20; ++round) {
        fill(region.Data(), size, round);
        region.Written(size);
        // Waiting after rounds 3, 7, 11, 15 and 19 makes WillWrite meet finished seals; in the
        // other rounds it may come while they are queued or being written.
        if (round % 4 == 3)
            arena.WaitForSeals();
        // Has to precede the next fill, which starts at byte 0. The call in the last round covers
        // the fill with seed 99 after the loop.
        region.WillWrite(0);
    }
    fill(region.Data(), size, 99);
    region.Written(size);
    arena.WaitForSeals();
    QVERIFY(arena.FileBytes() > 0);
    QVERIFY(holds(region.Data(), size, 99));
}

void TestPageArena::memoryBudgetIsNeverSealed()
{
    QTemporaryDir dir;
    PageArena arena(smallConfig(dir.path(), 256 * KiB));
    void *a = arena.Allocate(128 * KiB);
    arena.Seal(a, 128 * KiB);
    arena.WaitForSeals();
    QCOMPARE(arena.FileBytes(), 0);
    QCOMPARE(arena.DiskBytes(), 0); // a short run never touches the disk
    void *b = arena.Allocate(128 * KiB);
    void *c = arena.Allocate(128 * KiB); // past the budget
    // The three pieces make 384 KiB, 128 more than the budget, so one piece's worth goes to the
    // file although all three are sealed.
    arena.Seal(b, 128 * KiB);
    arena.Seal(c, 128 * KiB);
    arena.WaitForSeals();
    QCOMPARE(arena.FileBytes(), 128 * KiB); // what passes the budget, no more
    QCOMPARE(arena.MemoryBytes(), 256 * KiB);
}

void TestPageArena::fileIsNeverVisible()
{
    QTemporaryDir dir;
    PageArena arena(smallConfig(dir.path()));
    void *p = arena.Allocate(512 * KiB);
    QVERIFY(p);
    fill(p, 512 * KiB, 1);
    arena.Seal(p, 512 * KiB);
    arena.WaitForSeals();
    // Shows that disk space is in use at this moment, so the empty listing below cannot pass
    // merely because no file was made.
    QVERIFY(arena.DiskBytes() >= 512 * KiB);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
}

void TestPageArena::releaseGivesDiskBack()
{
    QTemporaryDir dir;
    PageArena arena(smallConfig(dir.path()));
    ArenaRegion region(arena);
    QVERIFY(region.Reserve(8 * 1024 * KiB));
    fill(region.Data(), 8 * 1024 * KiB, 3);
    region.Written(8 * 1024 * KiB);
    arena.WaitForSeals();
    // The file grows in chunks and may be longer than the region, so the drop is measured instead
    // of a final size.
    const qint64 before = arena.DiskBytes();
    QVERIFY(before >= 8 * 1024 * KiB);
    region.Release();
    QVERIFY2(arena.DiskBytes() <= before - 8 * 1024 * KiB, qPrintable(QString::number(arena.DiskBytes())));
}

// A full disk is reported once, nothing held is damaged (what could not be
// sealed stays in memory), new memory is refused, and space given back lets
// the arena go on.
void TestPageArena::fullDiskIsRefusedOnceAndRecovers()
{
    SmallDisk disk("1m");
    if (!disk.mounted)
        QSKIP("mounting a tmpfs is not permitted here");
    PageArena::Config c = smallConfig(disk.dir.path());
    c.chunkSize = 128 * KiB;
    PageArena arena(c);
    QSignalSpy refused(&arena, &PageArena::Refused);
    std::vector<void *> pieces;
    // The 1 MiB disk has room for at most 32 pieces of 32 KiB, so 100 is a bound that ends the
    // loop if no refusal comes. Waiting for the seal in each round lets a full disk show before
    // the next Allocate.
    for (int i = 0; i < 100; ++i) {
        void *p = arena.Allocate(32 * KiB);
        if (!p)
            break;
        fill(p, 32 * KiB, i);
        arena.Seal(p, 32 * KiB);
        arena.WaitForSeals();
        pieces.push_back(p);
    }
    QVERIFY(pieces.size() >= 8 && pieces.size() < 100);
    QVERIFY(!arena.Allocate(32 * KiB));
    // Runs the event loop until the signal arrives. The repeated Allocate just above was refused
    // too and must not add a second one.
    QTRY_COMPARE(refused.size(), 1);
    QVERIFY2(refused.at(0).at(0).toString().contains(disk.dir.path()), qPrintable(refused.at(0).at(0).toString()));
    for (int i = 0; i < int(pieces.size()); ++i)
        QVERIFY(holds(pieces[i], 32 * KiB, i));
    arena.Release(pieces.front(), 32 * KiB); // a sealed piece: its disk space comes back
    void *p = arena.Allocate(32 * KiB);
    QVERIFY(p);
    fill(p, 32 * KiB, 1000);
    arena.Seal(p, 32 * KiB);
    arena.WaitForSeals();
    QVERIFY(holds(p, 32 * KiB, 1000));
}

void TestPageArena::keptReserveStopsGrowth()
{
    QTemporaryDir dir;
    PageArena::Config c = smallConfig(dir.path());
    // The cast matters: a plain int 1 cannot be shifted by 62 bits.
    c.keepFreeBytes = qint64(1) << 62;
    c.keepFreePercent = 100; // keep the whole file system free: nothing may grow
    PageArena arena(c);
    QSignalSpy refused(&arena, &PageArena::Refused);
    // Succeeds because pages start out in memory; the refusal comes when the seal needs the file
    // to grow. After that even 4 KiB is turned down.
    void *p = arena.Allocate(64 * KiB);
    QVERIFY(p);
    fill(p, 64 * KiB, 7);
    arena.Seal(p, 64 * KiB);
    arena.WaitForSeals();
    QTRY_COMPARE(refused.size(), 1);
    QVERIFY(refused.at(0).at(0).toString().contains(QStringLiteral("kept free")));
    QCOMPARE(arena.DiskBytes(), 0);
    QVERIFY(holds(p, 64 * KiB, 7));
    QVERIFY(!arena.Allocate(4 * KiB));
}

void TestPageArena::unusableFolderFallsBackToMemory()
{
    PageArena arena(smallConfig(QStringLiteral("/nonexistent/varnel-cache"), 64 * KiB));
    // Connected after construction, so a signal sent from the constructor would be missed; the
    // report has to come from the calls below.
    QSignalSpy unusable(&arena, &PageArena::Unusable);
    QVERIFY(!arena.HasFile());
    std::vector<void *> pieces;
    for (int i = 0; i < 10; ++i) {
        // Ten pieces are 640 KiB, ten times the budget, and without a file each one must still be
        // handed out.
        void *p = arena.Allocate(64 * KiB);
        QVERIFY(p);
        fill(p, 64 * KiB, i);
        arena.Seal(p, 64 * KiB);
        pieces.push_back(p);
    }
    QCOMPARE(unusable.size(), 1);
    QVERIFY(unusable.at(0).at(0).toString().contains(QStringLiteral("/nonexistent/varnel-cache")));
    for (int i = 0; i < 10; ++i)
        QVERIFY(holds(pieces[i], 64 * KiB, i));
}

// A process allowed less address space than the arena's reservations (ulimit
// -v, a sanitizer's layout) still gets pages, from a smaller reservation.
void TestPageArena::smallAddressSpaceStillHolds()
{
    QFile status(QStringLiteral("/proc/self/status"));
    QVERIFY(status.open(QIODevice::ReadOnly));
    // The wanted line has the form VmSize:, blanks, 12345 kB; dropping 7 characters and trimming
    // leaves 12345 as the first word. If there is no such line, the value stays -1 and the check
    // below fails.
    qint64 usedKiB = -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            usedKiB = line.mid(7).trimmed().split(' ').first().toLongLong();
    QVERIFY(usedKiB > 0);
    // The limit would bind the whole test program, so a child process takes it. The child leaves
    // through _exit, which skips the exit handlers and the buffered output it inherited.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const rlimit limit{rlim_t(usedKiB * KiB + (qint64(300) << 30)), RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(3);
        try {
            PageArena arena(smallConfig(QString(), 64 * KiB));
            void *p = arena.Allocate(64 * KiB);
            if (!p)
                ::_exit(1);
            fill(p, 64 * KiB, 7);
            ArenaRegion region(arena);
            if (!region.Reserve(KiB * KiB) || !holds(p, 64 * KiB, 7))
                ::_exit(1);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int wstatus = 0;
    QCOMPARE(::waitpid(child, &wstatus, 0), child);
    // A child killed by a signal has no exit status, so this is checked first. Status 1 means
    // refused or damaged memory, 2 an exception, 3 a failed setrlimit.
    QVERIFY(WIFEXITED(wstatus));
    QCOMPARE(WEXITSTATUS(wstatus), 0);
}

QTEST_GUILESS_MAIN(TestPageArena)
#include "tst_pagearena.moc"
