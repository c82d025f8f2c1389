/*
 * Saves and loads channel points through ChannelStore on real files in a temporary folder and
 * checks the resulting bytes, points, rights and error messages. Before each test, and before each
 * row of a data-driven one, init() puts a new folder in m_tmp, so no test sees the files of
 * another. Tests that need a full, small or read-only disk mount a TmpFs there, which works only
 * when initTestCase() could give the process its own mounts; otherwise they skip or take another
 * way. Failing saves and loads mostly go through expectError(), after which the tests check that
 * the old file and the channel's points are as they should be.
 */
#include "ChannelStore.h"
#include "ChannelStoreFile.h"
#include "Error.h"
#include "LoadRoom.h"
#include "PageArena.h"
#include "StoreFileError.h"
#include "ChannelStoreText.h"
#include "../AsUser.h"
#include "VectorChannel.h"
#include "../FileBytes.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The 16 bytes that twoPoints() is saved as with "." as the decimal symbol. The two belong
// together: a change to one needs the same change to the other.
const QByteArray TwoPointFile = QByteArray::fromHex("3009302E350D0A31092D302E32350D0A");
// One point, (5, 5), in the file format, so an untouched old file can be told by its bytes as well
// as by what it loads as.
const QByteArray OldContent = "5\t5\r\n";

// Both y values are exact in binary, so the points can be compared for equality after a trip
// through the text. The third member of each point, null, is left out and so is false.
VectorChannel twoPoints()
{
    VectorChannel c;
    c.points = {{0, 0.5}, {1, -0.25}};
    return c;
}

// A small tmpfs, mounted in this process's own mount namespace so that it
// vanishes with the process whatever happens.
class TmpFs {
public:
    // A failed mount raises nothing here. The caller has to ask Mounted() before it relies on the
    // size or the mode in options.
    TmpFs(const QString &where, const char *options) : m_where(where.toLocal8Bit())
    {
        m_mounted = ::mount("tmpfs", m_where.constData(), "tmpfs", 0, options) == 0;
    }
    // Unmounts only what this object mounted; otherwise it could take away another file system at
    // the same path. A file still open in it would keep the mount busy, so whatever holds files
    // there has to be declared after the TmpFs and is then destroyed before it.
    ~TmpFs()
    {
        if (m_mounted)
            ::umount(m_where.constData());
    }
    bool Mounted() const { return m_mounted; }

private:
    // Kept as bytes, so that mounting and unmounting get the very same path.
    QByteArray m_where;
    bool m_mounted = false;
};

// What loading channel 1 of dir raises in a child that runs as `uid`: the
// message, "" when it loads, or why the child could not run.
QString loadAs(uid_t uid, const QString &dir)
{
    // The lambda gives the message back as bytes, and an empty array stands for success. The
    // folder is taken by reference, which holds because the result is waited for before loadAs()
    // returns.
    return RunAsUser(uid, [&dir] {
        try {
            VectorChannel channel;
            ChannelStore(dir).Load(0, channel, '.');
        } catch (const VarnelError &e) {
            return e.Message().toUtf8();
        }
        return QByteArray();
    });
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table for the test of the same name, which then runs once for each row.
class TestChannelStoreFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void saveWritesTheFile();
    void loadReplacesThePoints();
    void fileNames();
    void defaultDirIsCreatedPrivate();
    void missingFixedDir();
    void unwritableDir();
    void directoryInTheFilesPlace();
    void fullDisk_data();
    void fullDisk();
    void missingFileOnLoad();
    void badLineOnLoad();
    void onlyRegularFilesLoad_data();
    void onlyRegularFilesLoad();
    void fileChangingWhileLoaded_data();
    void fileChangingWhileLoaded();
    void hugeSparseFileIsRefused();
    void folderOthersControlIsRefused_data();
    void folderOthersControlIsRefused();
    void plantedLinkInAnOpenFolderIsNotFollowed();
    void newFilesArePrivate();
    void roomForTheLoad_data();
    void roomForTheLoad();
    void roomInAHistoryOnDisk();
    void systemErrorShortened_data();
    void systemErrorShortened();

private:
    // Passes only if f raises a VarnelError with exactly this message. A failed check in it
    // returns from this helper alone, so the calling test goes on, though it is already marked as
    // failed.
    void expectError(const std::function<void()> &f, const QString &message);
    // Set once by initTestCase(): true when mounting here cannot reach the rest of the system.
    bool m_ownMounts = false;
    // Held by pointer so that init() can replace it; the folder before it is removed with its
    // content at that moment.
    std::unique_ptr<QTemporaryDir> m_tmp;
};

void TestChannelStoreFile::initTestCase()
{
    // The order matters: the process first leaves the shared mount namespace, then marks every
    // mount in its own copy private. Without the second step mounts could still spread to the
    // system where "/" is shared. Each step runs only if the one before it succeeded, so "/" is
    // never changed in the system's own namespace.
    m_ownMounts = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
        && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

void TestChannelStoreFile::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
}

void TestChannelStoreFile::expectError(const std::function<void()> &f, const QString &message)
{
    // Other kinds of exception are not caught here and leave the helper.
    try {
        f();
    } catch (const VarnelError &e) {
        QCOMPARE(e.Message(), message);
        return;
    }
    QFAIL("no error raised");
}

void TestChannelStoreFile::saveWritesTheFile()
{
    const ChannelStore store(m_tmp->path());
    const VectorChannel channel = twoPoints();
    // These 22 bytes are more than the 16 that replace them, so a save that wrote over the start
    // without cutting the file would leave a tail.
    WriteFileBytes(store.FileName(2), "a longer old content\r\n");
    store.Save(2, channel, '.');
    QCOMPARE(FileBytes(store.FileName(2)), TwoPointFile);
    QCOMPARE(channel.points, twoPoints().points);

    // A channel without points gives an empty file; the old one is neither kept nor removed.
    store.Save(2, VectorChannel(), '.');
    QCOMPARE(FileBytes(store.FileName(2)), QByteArray());
    // Index 2 is Channel3.cfg, and after two saves it is the only file listed.
    QCOMPARE(QDir(m_tmp->path()).entryList(QDir::Files), QStringList{"Channel3.cfg"});

    // A channel whose text is several of the pieces it is written in, and
    // lines that straddle their ends, with x past 65,535.
    VectorChannel large;
    // x passes 65,535 at i = 43,691, where it is 65,536.5, and ends at 224,998.5.
    for (int i = 0; i < 150000; ++i) {
        large.Append(double(i) * 1.5, std::sin(i * 0.001) * 2.5);
        // Marks 154 points as null, the first at i = 0 and the last at i = 149,481, so the final
        // point is a normal one.
        if (i % 977 == 0)
            large.MarkLastNull();
    }
    store.Save(4, large, '.');
    // The file written in pieces has to equal the text made in one go, so a byte lost or doubled
    // where two pieces meet shows here.
    QCOMPARE(FileBytes(store.FileName(4)), ChannelStoreText(large, '.'));
    VectorChannel back;
    store.Load(4, back, '.');
    // The number of points and the last x show that reading reached the end without losing a line;
    // the y values are not compared here.
    QCOMPARE(back.points.size(), large.points.size());
    QCOMPARE(back.points.last().x, large.points.last().x);
}

void TestChannelStoreFile::loadReplacesThePoints()
{
    const ChannelStore store(m_tmp->path());
    store.Save(0, twoPoints(), '.');
    VectorChannel channel;
    // Three points, one more than the file holds: a load that only wrote over the first ones would
    // leave (11, 11) behind.
    channel.points = {{9, 9}, {10, 10}, {11, 11}};
    store.Load(0, channel, '.');
    QCOMPARE(channel.points, twoPoints().points);

    store.Save(0, VectorChannel(), '.');
    // An empty file is a valid one: it loads without an error and leaves no points.
    store.Load(0, channel, '.');
    QVERIFY(channel.points.isEmpty());

    // Without clear first the points are added to what the channel holds.
    WriteFileBytes(store.FileName(0), TwoPointFile);
    LoadChannelFile(channel, store.FileName(0), false, '.');
    // The channel was empty before these two calls, so it holds two points after the first and
    // four after the second, in file order.
    LoadChannelFile(channel, store.FileName(0), false, '.');
    QCOMPARE(channel.points, twoPoints().points + twoPoints().points);
}

// Channels count from 0 in the code and from 1 in the file names. Only names are asked for, so the
// folder need not exist.
void TestChannelStoreFile::fileNames()
{
    const ChannelStore store(QStringLiteral("/var/lib/varnel"));
    QCOMPARE(store.FileName(0), QStringLiteral("/var/lib/varnel/Channel1.cfg"));
    QCOMPARE(store.FileName(7), QStringLiteral("/var/lib/varnel/Channel8.cfg"));
}

void TestChannelStoreFile::defaultDirIsCreatedPrivate()
{
    // The variable is set only around Default(). The store keeps the folder it found then, as the
    // checks after the unset show.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_tmp->filePath("data")));
    const ChannelStore store = ChannelStore::Default();
    qunsetenv("XDG_DATA_HOME");
    if (!store.CreatesDir())
        QSKIP("built with a fixed store directory");
    QCOMPARE(store.Dir(), m_tmp->filePath("data/") + QCoreApplication::applicationName());
    // Making the store does not make its folder; the first save does.
    QVERIFY(!QFileInfo::exists(store.Dir()));

    store.Save(4, twoPoints(), '.');
    QCOMPARE(FileBytes(store.FileName(4)), TwoPointFile);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(store.Dir()).constData(), &info), 0);
    // Masks off the file type, so only the rights are compared: everything for the owner, nothing
    // for anyone else.
    QCOMPARE(info.st_mode & 0777, 0700u);
}

void TestChannelStoreFile::missingFixedDir()
{
    const QString dir = m_tmp->filePath("missing");
    const ChannelStore store(dir);
    const VectorChannel channel = twoPoints();
    expectError([&] { store.Save(1, channel, '.'); },
                QStringLiteral("Cannot create file \"%1/Channel2.cfg\". No such file or directory").arg(dir));
    QVERIFY(!QFileInfo::exists(dir)); // a fixed directory is never made
    QCOMPARE(channel.points, twoPoints().points);
}

// What makes a folder unwritable depends on who runs the test: an ordinary user takes away the
// write right, root needs a read-only mount, and root without its own mounts has no way and skips.
void TestChannelStoreFile::unwritableDir()
{
    const QString dir = m_tmp->filePath("locked");
    QVERIFY(QDir().mkdir(dir));
    WriteFileBytes(dir + "/Channel1.cfg", OldContent);
    std::unique_ptr<TmpFs> readOnly;
    QString reason;
    if (::geteuid() != 0) {
        // Read and search rights stay, because the checks below still list the folder and read the
        // old file.
        QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        reason = QStringLiteral("Permission denied");
    } else if (m_ownMounts) {
        // Rights do not stop root; a read-only file system does.
        QVERIFY(QDir().mkdir(dir + "/ro"));
        // Mounted writable first so that the old file can be put in, and made read-only by the
        // remount after that. The mode is given because a tmpfs is otherwise open to all users,
        // and the store refuses such a folder for that reason before it tries to write.
        readOnly = std::make_unique<TmpFs>(dir + "/ro", "size=64k,mode=0700");
        QVERIFY(readOnly->Mounted());
        WriteFileBytes(dir + "/ro/Channel1.cfg", OldContent);
        QVERIFY(::mount(nullptr, QFile::encodeName(dir + "/ro").constData(), nullptr,
                        MS_REMOUNT | MS_RDONLY, nullptr) == 0);
        reason = QStringLiteral("Read-only file system");
    } else {
        QSKIP("running as root without a mount namespace: no directory is unwritable");
    }
    const QString storeDir = readOnly ? dir + "/ro" : dir;
    const ChannelStore store(storeDir);
    const VectorChannel channel = twoPoints();
    // Replacing a file and making a new one fail alike.
    for (int k : {0, 1})
        expectError([&] { store.Save(k, channel, '.'); },
                    QStringLiteral("Cannot create file \"%1/Channel%2.cfg\". %3").arg(storeDir).arg(k + 1).arg(reason));
    QCOMPARE(FileBytes(store.FileName(0)), OldContent);
    // Neither a Channel2.cfg nor a temporary file came of the failed saves.
    QCOMPARE(QDir(storeDir).entryList(QDir::Files), QStringList{"Channel1.cfg"});
    QCOMPARE(channel.points, twoPoints().points);
    // Gives the write right back, without which an ordinary user could not remove the folder's
    // content when m_tmp goes.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestChannelStoreFile::directoryInTheFilesPlace()
{
    const ChannelStore store(m_tmp->path());
    QVERIFY(QDir().mkdir(store.FileName(5)));
    const VectorChannel channel = twoPoints();
    expectError([&] { store.Save(5, channel, '.'); },
                QStringLiteral("Cannot create file \"%1\". Is a directory").arg(store.FileName(5)));
    QVERIFY(QFileInfo(store.FileName(5)).isDir());
    // The directory is not listed under QDir::Files, so an empty list means that no temporary file
    // was left beside it.
    QCOMPARE(QDir(m_tmp->path()).entryList(QDir::Files), QStringList());

    VectorChannel loaded = twoPoints();
    try {
        store.Load(5, loaded, '.');
        QFAIL("no error raised");
    } catch (const VarnelError &e) {
        // Only the start of the message is compared; its full text for a directory is checked in
        // onlyRegularFilesLoad().
        QVERIFY2(e.Message().startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(store.FileName(5))),
                 qPrintable(e.Message()));
    }
    QCOMPARE(loaded.points, twoPoints().points);
}

void TestChannelStoreFile::fullDisk_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("fillFirst");
    // A line takes at least five bytes, so this text is over 1,000,000 bytes on a disk of 262,144
    // and runs out of room partway. The other row needs only a few bytes and fails because nothing
    // is left at all.
    QTest::newRow("large text on a small disk") << 200000 << false;
    QTest::newRow("small text on a full disk") << 3 << true;
}

// The old file stays intact and no temporary file is left behind.
void TestChannelStoreFile::fullDisk()
{
    QFETCH(int, points);
    QFETCH(bool, fillFirst);
    if (!m_ownMounts)
        QSKIP("cannot mount a small tmpfs here");
    // Mounted over the temporary folder itself, so the store's path stays the same while all files
    // made from here on are on the small disk.
    const TmpFs disk(m_tmp->path(), "size=256k,mode=0700");
    QVERIFY(disk.Mounted());
    const ChannelStore store(m_tmp->path());
    // Has to come before the filler, which leaves no room for it.
    WriteFileBytes(store.FileName(0), OldContent);
    if (fillFirst) {
        QFile filler(m_tmp->filePath("filler"));
        // Unbuffered, so each write reaches the disk at once and its result tells whether it
        // fitted. The loop ends at the first block that is not written in full.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
    }
    VectorChannel channel;
    for (int i = 0; i < points; ++i)
        channel.Append(i, 0.1 * i);
    const VectorChannel before = channel;

    // The save is made twice because expectError() looks at the message alone; the second call
    // catches the EWriteError itself to read its details.
    expectError([&] { store.Save(0, channel, '.'); }, QStringLiteral("Stream write error"));
    try {
        store.Save(0, channel, '.');
    } catch (const EWriteError &e) {
        // The error box's details name the file and the cause.
        QCOMPARE(e.Details(), store.FileName(0) + QStringLiteral(": No space left on device"));
    }
    QCOMPARE(FileBytes(store.FileName(0)), OldContent);
    // Hidden files are listed too, so a temporary file with a leading dot would also be found.
    const QStringList left = fillFirst ? QStringList{"Channel1.cfg", "filler"} : QStringList{"Channel1.cfg"};
    QCOMPARE(QDir(m_tmp->path()).entryList(QDir::Files | QDir::Hidden), left);
    QCOMPARE(channel.points, before.points);
}

void TestChannelStoreFile::missingFileOnLoad()
{
    const ChannelStore store(m_tmp->path());
    VectorChannel channel = twoPoints();
    expectError([&] { store.Load(3, channel, '.'); },
                QStringLiteral("Cannot open file \"%1/Channel4.cfg\". No such file or directory").arg(m_tmp->path()));
    QCOMPARE(channel.points, twoPoints().points);
}

void TestChannelStoreFile::badLineOnLoad()
{
    const ChannelStore store(m_tmp->path());
    // With "." as the decimal symbol the comma in the second line makes its y no number.
    WriteFileBytes(store.FileName(0), "1\t1\r\n2\t2,5\r\n3\t3\r\n");
    VectorChannel channel = twoPoints();
    expectError([&] { store.Load(0, channel, '.'); },
                QStringLiteral("'2,5' is not a valid floating point value"));
    // The old points are gone and the point before the bad line stays, while the third line is not
    // read. This differs from a file that cannot be opened, where the channel keeps what it had.
    QCOMPARE(channel.points, (QList<PlotPoint>{{1, 1}}));
}

// What may stand in a store file's place, and what loading it gives: the
// points, or the error naming why. Nothing may block or read without end.
void TestChannelStoreFile::onlyRegularFilesLoad_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");     // empty: the two points load
    QTest::addColumn<QString>("saveReason"); // empty: a save replaces the file
    const QString device = QStringLiteral("It is a device, not a regular file");
    const QString fifo = QStringLiteral("It is a FIFO (named pipe), not a regular file");
    QTest::newRow("regular") << "regular" << QString() << QString();
    QTest::newRow("symlink to a regular file") << "link to regular" << QString() << QString();
    QTest::newRow("symlink to /dev/zero") << "link to zero" << device << device;
    QTest::newRow("FIFO") << "fifo" << fifo << fifo;
    QTest::newRow("FIFO with a writer") << "fifo with peer" << fifo << fifo;
    // Taken from the C library instead of written out, since its wording for this error can differ
    // between systems.
    const QString loop = QString::fromLocal8Bit(std::strerror(ELOOP));
    QTest::newRow("symlink loop") << "loop" << loop << loop;
    QTest::newRow("directory") << "directory" << "It is a directory, not a regular file" << "Is a directory";
    QTest::newRow("device") << "device" << device << device;
    // Loading needs the right to read the file, but replacing it does not, so only the load is
    // refused.
    QTest::newRow("unreadable") << "unreadable" << "Permission denied" << QString();
}

void TestChannelStoreFile::onlyRegularFilesLoad()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QFETCH(QString, saveReason);
    const ChannelStore store(m_tmp->path());
    const QByteArray name = QFile::encodeName(store.FileName(0));
    // The target of the link lies outside the names the store uses, so what is read or written
    // there went through the link.
    const QByteArray elsewhere = QFile::encodeName(m_tmp->filePath("points.txt"));
    WriteFileBytes(QString::fromLocal8Bit(elsewhere), TwoPointFile);
    int peer = -1;
    // Closes the FIFO on every way out, including a failed check or a skip; peer stays -1 in the
    // other rows.
    const auto closePeer = qScopeGuard([&] {
        if (peer >= 0)
            ::close(peer);
    });
    if (kind == "regular") {
        WriteFileBytes(store.FileName(0), TwoPointFile);
    } else if (kind == "link to regular") {
        QCOMPARE(::symlink(elsewhere.constData(), name.constData()), 0);
    } else if (kind == "link to zero") {
        QCOMPARE(::symlink("/dev/zero", name.constData()), 0);
    } else if (kind.startsWith("fifo")) {
        // Opening a FIFO for reading normally waits for a writer, so a load that did not look
        // first would hang here. The peer opens it for reading and writing, which on Linux
        // succeeds without another side.
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        // A program holding it open for writing, writing nothing.
        if (kind == "fifo with peer")
            QVERIFY((peer = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) >= 0);
    } else if (kind == "loop") {
        // Two links that lead to each other, so following either never arrives at a file.
        const QByteArray other = QFile::encodeName(m_tmp->filePath("other.cfg"));
        QCOMPARE(::symlink(other.constData(), name.constData()), 0);
        QCOMPARE(::symlink(name.constData(), other.constData()), 0);
    } else if (kind == "directory") {
        QCOMPARE(::mkdir(name.constData(), 0700), 0);
    } else if (kind == "device") {
        // Making a device node normally needs root, hence the skip.
        if (::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 5)) != 0) // like /dev/zero
            QSKIP("cannot make a device node here");
    } else if (kind == "unreadable") {
        WriteFileBytes(store.FileName(0), TwoPointFile);
        QCOMPARE(::chmod(name.constData(), 0200), 0);
        if (::geteuid() == 0) {
            // Root reads any file: the load runs as nobody, in a folder of
            // nobody's, on a file of root's.
            const passwd *nobody = ::getpwnam("nobody");
            if (!nobody)
                QSKIP("no user nobody to read as");
            const QByteArray dir = QFile::encodeName(m_tmp->path());
            // Others may pass through the folder. It is then given to nobody because a store
            // folder of another user is refused, and that error would hide the one about the file.
            QCOMPARE(::chmod(dir.constData(), 0711), 0);
            QCOMPARE(::chown(dir.constData(), nobody->pw_uid, gid_t(-1)), 0);
            const QString shown = loadAs(nobody->pw_uid, m_tmp->path());
            // Taken back before the result is checked, since a failed check or a skip leaves the
            // function at once.
            QCOMPARE(::chown(dir.constData(), 0, gid_t(-1)), 0);
            if (shown == "cannot drop privileges")
                QSKIP("cannot drop privileges here");
            QCOMPARE(shown, QStringLiteral("Cannot open file \"%1\". %2").arg(store.FileName(0), reason));
            // As root this row ends here, so its save is tried only when an ordinary user runs the
            // test.
            return;
        }
    }
    VectorChannel channel;
    // A point that is not in the file: it has to be gone after a load and still there after a
    // refusal.
    channel.points = {{9, 9}};
    if (reason.isEmpty()) {
        store.Load(0, channel, '.');
        QCOMPARE(channel.points, twoPoints().points);
    } else {
        expectError([&] { store.Load(0, channel, '.'); },
                    QStringLiteral("Cannot open file \"%1\". %2").arg(store.FileName(0), reason));
        QCOMPARE(channel.points, (QList<PlotPoint>{{9, 9}}));
    }

    // Saving replaces only a regular file (through a link, the file it leads
    // to); a device or a FIFO in its place is left as it is. The link now
    // leads to a device node of the test's own, so a fault here cannot
    // replace the system's /dev/zero.
    if (kind == "link to zero") {
        const QByteArray zero = QFile::encodeName(m_tmp->filePath("zero"));
        if (::mknod(zero.constData(), S_IFCHR | 0600, makedev(1, 5)) != 0)
            return; // without a node of its own the save is not tried
        QCOMPARE(::unlink(name.constData()), 0);
        QCOMPARE(::symlink(zero.constData(), name.constData()), 0);
    }
    // lstat looks at the link and not at its target, so a link replaced by a regular file would
    // show as well. It is taken after the link was moved to the test's own node.
    struct stat before {};
    QCOMPARE(::lstat(name.constData(), &before), 0);
    channel.points = {{9, 9}};
    if (saveReason.isEmpty()) {
        store.Save(0, channel, '.');
        // For a link the target is read, which shows that the save went through the link to the
        // file behind it.
        QCOMPARE(FileBytes(kind == "link to regular" ? QString::fromLocal8Bit(elsewhere) : store.FileName(0)),
                 QByteArray("9\t9\r\n"));
        return;
    }
    expectError([&] { store.Save(0, channel, '.'); },
                QStringLiteral("Cannot create file \"%1\". %2").arg(store.FileName(0), saveReason));
    struct stat after {};
    QCOMPARE(::lstat(name.constData(), &after), 0);
    // The same mode and inode mean that the name still stands for the same object.
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
}

// A store file changed by another program between two of the load's read
// steps: one that shrinks is not loaded in part (the channel keeps its
// points); one deleted or grown loads as it was when it was opened.
void TestChannelStoreFile::fileChangingWhileLoaded_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("truncated") << "truncate";
    QTest::newRow("deleted") << "delete";
    QTest::newRow("grown") << "grow";
}

void TestChannelStoreFile::fileChangingWhileLoaded()
{
    QFETCH(QString, change);
    const ChannelStore store(m_tmp->path());
    const QString name = store.FileName(0);
    QByteArray text;
    // Gives 3,488,890 bytes. The test needs more than one read step, as the change has to fall
    // between two of them.
    for (int i = 0; i < 300'000; ++i) // a few read steps
        text += QByteArray::number(i) + "\t0.5\r\n";
    WriteFileBytes(name, text);
    bool changed = false;
    // The second argument is called as the read goes on, with the bytes done so far. At 0 nothing
    // has been read, so the change waits for the next call and is then made just once.
    auto read = [&] {
        return ReadStoreFile(name, [&](qint64 done, qint64) {
            if (done == 0 || changed)
                return;
            changed = true;
            // Cuts the file to half of what was already read, so nothing is left for the next
            // step. A deleted file, in contrast, keeps its content for as long as it is open, and
            // the line added in the last case must not appear in the result.
            if (change == "truncate")
                QCOMPARE(::truncate(QFile::encodeName(name).constData(), done / 2), 0);
            else if (change == "delete")
                QCOMPARE(::unlink(QFile::encodeName(name).constData()), 0);
            else if (QFile f(name); f.open(QIODevice::Append))
                f.write("1e9\t7\r\n");
        });
    };
    if (change == "truncate") {
        try {
            read();
            QFAIL("no error raised");
        } catch (const EReadError &e) {
            QCOMPARE(e.Message(), QStringLiteral("Stream read error"));
            QCOMPARE(e.Details(), name + QStringLiteral(": The file changed while it was read"));
        }
    } else {
        QCOMPARE(read(), text);
    }
    // Fails if the change was never made, in which case the checks above would have proved
    // nothing.
    QVERIFY(changed);
}

// A terabyte of nothing is refused before a byte of it is read.
void TestChannelStoreFile::hugeSparseFileIsRefused()
{
    const ChannelStore store(m_tmp->path());
    WriteFileBytes(store.FileName(0), {});
    // Extending the file this way writes no data, so it takes almost no disk space while its size
    // is 2^40 bytes.
    if (::truncate(QFile::encodeName(store.FileName(0)).constData(), qint64(1) << 40) != 0)
        QSKIP("this file system takes no terabyte file");
    VectorChannel channel = twoPoints();
    try {
        store.Load(0, channel, '.');
        QFAIL("no error raised");
    } catch (const EFOpenError &e) {
        // Only this part is compared because the limit named after it depends on the machine.
        QVERIFY2(e.Message().contains("The file holds 1.00 TiB, more than the"), qPrintable(e.Message()));
    }
    QCOMPARE(channel.points, twoPoints().points);
}

// A folder another user owns or others may write is refused for saving and
// loading alike, before any file in it is touched.
void TestChannelStoreFile::folderOthersControlIsRefused_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("otherOwner");
    QTest::addColumn<QString>("reason"); // %1: the folder; empty: accepted
    QTest::newRow("0700") << 0700 << false << QString();
    QTest::newRow("0755") << 0755 << false << QString();
    QTest::newRow("0777") << 0777 << false
        << "Others can write to the folder \"%1\" (mode 0777): remove their right with chmod go-w \"%1\"";
    QTest::newRow("0770, group may write") << 0770 << false
        << "Others can write to the folder \"%1\" (mode 0770): remove their right with chmod go-w \"%1\"";
    // The sticky bit keeps users from removing each other's files but still lets them add new
    // ones, so the folder is refused like 0777.
    QTest::newRow("1777, sticky /tmp style") << 01777 << false
        << "Others can write to the folder \"%1\" (mode 1777): remove their right with chmod go-w \"%1\"";
    QTest::newRow("owned by nobody") << 0700 << true
        << "The folder \"%1\" belongs to another user (uid %2): use a folder of your own, or make this one yours with chown";
}

void TestChannelStoreFile::folderOthersControlIsRefused()
{
    QFETCH(int, mode);
    QFETCH(bool, otherOwner);
    QFETCH(QString, reason);
    const QString dir = m_tmp->filePath("store");
    QVERIFY(QDir().mkdir(dir));
    const QByteArray native = QFile::encodeName(dir);
    WriteFileBytes(dir + "/Channel1.cfg", OldContent);
    // Set with chmod because the mode given when a folder is made is cut by the umask, and 0777
    // would seldom come out whole.
    QCOMPARE(::chmod(native.constData(), mode_t(mode)), 0);
    uid_t other = 0;
    if (otherOwner) {
        const passwd *nobody = ::getpwnam("nobody");
        if (::geteuid() != 0 || !nobody)
            QSKIP("giving a folder to another user needs root and the user nobody");
        other = nobody->pw_uid;
        QCOMPARE(::chown(native.constData(), other, gid_t(-1)), 0);
        // The first arg() fills both places of %1 where there are two, the second fills %2 with
        // the uid. A reason that is empty has no places and stays empty, which marks the folder as
        // accepted.
        reason = reason.arg(dir).arg(other);
    } else {
        reason = reason.arg(dir);
    }

    // Through a symlink to the folder, the folder itself is checked.
    const QString link = m_tmp->filePath("link");
    QCOMPARE(::symlink(native.constData(), QFile::encodeName(link).constData()), 0);
    // In the round through the link the message names the file by the path asked for, but the
    // folder by the one the link leads to.
    for (const QString &storeDir : {dir, link}) {
        const ChannelStore store(storeDir);
        VectorChannel channel;
        if (reason.isEmpty()) {
            store.Load(0, channel, '.');
            QCOMPARE(channel.points, (QList<PlotPoint>{{5, 5}}));
            store.Save(0, twoPoints(), '.');
            QCOMPARE(FileBytes(store.FileName(0)), TwoPointFile);
            // Puts the old point back, so the second round can again expect (5, 5).
            WriteFileBytes(store.FileName(0), OldContent);
            continue;
        }
        expectError([&] { store.Save(0, twoPoints(), '.'); },
                    QStringLiteral("Cannot create file \"%1\". %2").arg(store.FileName(0), reason));
        expectError([&] { store.Load(0, channel, '.'); },
                    QStringLiteral("Cannot open file \"%1\". %2").arg(store.FileName(0), reason));
        QVERIFY(channel.points.isEmpty());
        // Read after both refusals: the save changed nothing in the file.
        QCOMPARE(FileBytes(store.FileName(0)), OldContent);
    }
    QCOMPARE(::chmod(native.constData(), 0700), 0);
}

// Another user plants "Channel1.cfg" as a link to a file of ours in a folder
// anyone may write: the save must not overwrite that file.
void TestChannelStoreFile::plantedLinkInAnOpenFolderIsNotFollowed()
{
    const QString dir = m_tmp->filePath("open");
    QVERIFY(QDir().mkdir(dir));
    QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0777), 0);
    const QString precious = m_tmp->filePath("precious");
    WriteFileBytes(precious, "keep me");
    QCOMPARE(::symlink(QFile::encodeName(precious).constData(), QFile::encodeName(dir + "/Channel1.cfg").constData()), 0);
    const ChannelStore store(dir);
    // Only the kind of error matters here; its text is checked in folderOthersControlIsRefused().
    try {
        store.Save(0, twoPoints(), '.');
        QFAIL("no error raised");
    } catch (const EFCreateError &) {
    }
    QCOMPARE(FileBytes(precious), QByteArray("keep me"));

    // In the user's own folder a link is the user's: it is followed.
    QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0700), 0);
    // The same link now works, which shows that the rights of the folder caused the refusal and
    // not the link.
    store.Save(0, twoPoints(), '.');
    QCOMPARE(FileBytes(precious), TwoPointFile);
    // The save wrote to the target and did not put a regular file in the link's place.
    QVERIFY(QFileInfo(store.FileName(0)).isSymLink());
}

void TestChannelStoreFile::newFilesArePrivate()
{
    // With no umask to take rights away, the private mode has to come from the save itself. The
    // umask holds for the whole process, so it is put back before the checks, which may return
    // early.
    const mode_t old = ::umask(0);
    const ChannelStore store(m_tmp->path());
    store.Save(0, twoPoints(), '.');
    WriteFileBytes(store.FileName(1), OldContent);
    QCOMPARE(::chmod(QFile::encodeName(store.FileName(1)).constData(), 0666), 0);
    store.Save(1, twoPoints(), '.'); // replacing a file makes it private too
    ::umask(old);
    for (int k : {0, 1}) {
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(store.FileName(k)).constData(), &info), 0);
        // The wider mask takes in the setuid, setgid and sticky bits, so these have to be clear
        // too.
        QCOMPARE(info.st_mode & 07777, 0600u);
    }
}

void TestChannelStoreFile::roomForTheLoad_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("memory");
    QTest::addColumn<qint64>("history");
    QTest::addColumn<QString>("refusal");
    // A negative amount means that the limit is not known, and such a limit refuses nothing.
    const qint64 unknown = -1;
    QTest::newRow("fits") << qint64(1000) << qint64(4096) << qint64(4096) << QString();
    // A file of exactly the room there is still fits; only a larger one is refused.
    QTest::newRow("just fits") << qint64(4096) << qint64(4096) << qint64(4096) << QString();
    QTest::newRow("nothing known") << qint64(1) << unknown << unknown << QString();
    // Zero is a known amount, unlike -1, so even one byte is too much.
    QTest::newRow("no memory") << qint64(1) << qint64(0) << unknown
        << "The file holds 1 bytes, more than the 0 bytes of memory available to load it";
    QTest::newRow("1 GiB in 512 MiB") << (qint64(1) << 30) << (qint64(512) << 20) << unknown
        << "The file holds 1.00 GiB, more than the 512.00 MiB of memory available to load it";
    // The memory would do here, so it is the history's limit that refuses and the message names
    // its folder. 8,192 bytes are shown as 8.00 KiB.
    QTest::newRow("history full") << qint64(8192) << (qint64(1) << 30) << qint64(4096)
        << "The file holds 8.00 KiB, more than the 4.00 KiB of room left for the history in \"/cache\"";
}

// A file whose points cannot be held is refused before a byte of it is read.
void TestChannelStoreFile::roomForTheLoad()
{
    QFETCH(qint64, size);
    QFETCH(qint64, memory);
    QFETCH(qint64, history);
    QFETCH(QString, refusal);
    QCOMPARE(LoadRoomRefusal(size, memory, history, QStringLiteral("/cache")), refusal);
    // The other checks use made-up amounts; this one asks that the real one can be found on this
    // machine.
    QVERIFY(AvailableMemory() > 0);
}

// The history kept in a small file system: a store file larger than the room
// it has left is refused, one that fits loads.
void TestChannelStoreFile::roomInAHistoryOnDisk()
{
    if (!m_ownMounts)
        QSKIP("cannot mount a small tmpfs here");
    const QString cache = m_tmp->filePath("cache");
    QVERIFY(QDir().mkdir(cache));
    const TmpFs disk(cache, "size=4m,mode=0700");
    QVERIFY(disk.Mounted());
    PageArena::Config config;
    config.dir = cache;
    config.memoryBudget = 0;
    config.chunkSize = 1 << 20;
    config.keepFreeBytes = 1 << 20;
    // Declared after the disk and so destroyed before it, which lets go of the arena's file before
    // the unmount.
    PageArena arena(config);
    QVERIFY(arena.HasFile());
    const qint64 room = arena.Room();
    QVERIFY2(room > (3 << 20) && room <= (4 << 20), qPrintable(QString::number(room))); // less the 5 % kept free
    // Tries both sides of the limit: exactly the room left is accepted and one byte more is
    // refused.
    QVERIFY(LoadRoomRefusal(room, arena).isEmpty());
    QVERIFY(LoadRoomRefusal(room + 1, arena).contains(QStringLiteral("of room left for the history in \"%1\"").arg(cache)));
    // What the history takes is room no longer left.
    void *taken = arena.Allocate(1 << 20);
    QVERIFY(taken);
    // The room has to fall by the 1 MiB taken, give or take one page.
    QVERIFY(arena.Room() <= room - (1 << 20) + PageArena::PageBytes);
    // The size has to be given again, the same as in Allocate().
    arena.Release(taken, 1 << 20);
}

void TestChannelStoreFile::systemErrorShortened_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "No such file or directory" << "No such file or directory";
    QTest::newRow("full stop, line break")
        << "The system cannot find the path specified.\r\n" << "The system cannot find the path specified";
    // Stops, spaces and line breaks are taken off the end in whatever order they come, until
    // another character is met.
    QTest::newRow("spaces and stops") << "Access is denied. . \n " << "Access is denied";
    QTest::newRow("inner stops stay") << "Disk 1.2 full" << "Disk 1.2 full";
}

void TestChannelStoreFile::systemErrorShortened()
{
    QFETCH(QString, description);
    QFETCH(QString, shown);
    QCOMPARE(ShortSystemError(description), shown);
}

// Runs the tests with a QCoreApplication, so no display is needed; defaultDirIsCreatedPrivate()
// uses its application name. The moc file is included below because the Q_OBJECT class is defined
// in this source and not in a header.
QTEST_GUILESS_MAIN(TestChannelStoreFile)
#include "tst_channelstorefile.moc"
