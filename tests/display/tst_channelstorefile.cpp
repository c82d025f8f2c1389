#include "ChannelStore.h"
#include "ChannelStoreFile.h"
#include "Error.h"
#include "StoreFileError.h"
#include "VectorChannel.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray TwoPointFile = QByteArray::fromHex("3009302E350D0A31092D302E32350D0A");
const QByteArray OldContent = "5\t5\r\n";

QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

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
    TmpFs(const QString &where, const char *options) : m_where(where.toLocal8Bit())
    {
        m_mounted = ::mount("tmpfs", m_where.constData(), "tmpfs", 0, options) == 0;
    }
    ~TmpFs()
    {
        if (m_mounted)
            ::umount(m_where.constData());
    }
    bool Mounted() const { return m_mounted; }

private:
    QByteArray m_where;
    bool m_mounted = false;
};

} // namespace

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
    void systemErrorShortened_data();
    void systemErrorShortened();

private:
    void expectError(const std::function<void()> &f, const QString &message);
    bool m_ownMounts = false;
    std::unique_ptr<QTemporaryDir> m_tmp;
};

void TestChannelStoreFile::initTestCase()
{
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
    writeFile(store.FileName(2), "a longer old content\r\n");
    store.Save(2, channel, '.');
    QCOMPARE(readFile(store.FileName(2)), TwoPointFile);
    QCOMPARE(channel.points, twoPoints().points);

    store.Save(2, VectorChannel(), '.');
    QCOMPARE(readFile(store.FileName(2)), QByteArray());
    QCOMPARE(QDir(m_tmp->path()).entryList(QDir::Files), QStringList{"Channel3.cfg"});
}

void TestChannelStoreFile::loadReplacesThePoints()
{
    const ChannelStore store(m_tmp->path());
    store.Save(0, twoPoints(), '.');
    VectorChannel channel;
    channel.points = {{9, 9}, {10, 10}, {11, 11}};
    store.Load(0, channel, '.');
    QCOMPARE(channel.points, twoPoints().points);

    store.Save(0, VectorChannel(), '.');
    store.Load(0, channel, '.');
    QVERIFY(channel.points.isEmpty());

    // Without clear first the points are added to what the channel holds.
    writeFile(store.FileName(0), TwoPointFile);
    LoadChannelFile(channel, store.FileName(0), false, '.');
    LoadChannelFile(channel, store.FileName(0), false, '.');
    QCOMPARE(channel.points, twoPoints().points + twoPoints().points);
}

void TestChannelStoreFile::fileNames()
{
    const ChannelStore store(QStringLiteral("/var/lib/varnel"));
    QCOMPARE(store.FileName(0), QStringLiteral("/var/lib/varnel/Channel1.cfg"));
    QCOMPARE(store.FileName(7), QStringLiteral("/var/lib/varnel/Channel8.cfg"));
}

void TestChannelStoreFile::defaultDirIsCreatedPrivate()
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_tmp->filePath("data")));
    const ChannelStore store = ChannelStore::Default();
    qunsetenv("XDG_DATA_HOME");
    if (!store.CreatesDir())
        QSKIP("built with a fixed store directory");
    QCOMPARE(store.Dir(), m_tmp->filePath("data/") + QCoreApplication::applicationName());
    QVERIFY(!QFileInfo::exists(store.Dir()));

    store.Save(4, twoPoints(), '.');
    QCOMPARE(readFile(store.FileName(4)), TwoPointFile);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(store.Dir()).constData(), &info), 0);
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

void TestChannelStoreFile::unwritableDir()
{
    const QString dir = m_tmp->filePath("locked");
    QVERIFY(QDir().mkdir(dir));
    writeFile(dir + "/Channel1.cfg", OldContent);
    std::unique_ptr<TmpFs> readOnly;
    QString reason;
    if (::geteuid() != 0) {
        QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        reason = QStringLiteral("Permission denied");
    } else if (m_ownMounts) {
        // Rights do not stop root; a read-only file system does.
        QVERIFY(QDir().mkdir(dir + "/ro"));
        readOnly = std::make_unique<TmpFs>(dir + "/ro", "size=64k");
        QVERIFY(readOnly->Mounted());
        writeFile(dir + "/ro/Channel1.cfg", OldContent);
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
    QCOMPARE(readFile(store.FileName(0)), OldContent);
    QCOMPARE(QDir(storeDir).entryList(QDir::Files), QStringList{"Channel1.cfg"});
    QCOMPARE(channel.points, twoPoints().points);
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
    QCOMPARE(QDir(m_tmp->path()).entryList(QDir::Files), QStringList());

    VectorChannel loaded = twoPoints();
    try {
        store.Load(5, loaded, '.');
        QFAIL("no error raised");
    } catch (const VarnelError &e) {
        QVERIFY2(e.Message().startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(store.FileName(5))),
                 qPrintable(e.Message()));
    }
    QCOMPARE(loaded.points, twoPoints().points);
}

void TestChannelStoreFile::fullDisk_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("fillFirst");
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
    const TmpFs disk(m_tmp->path(), "size=256k");
    QVERIFY(disk.Mounted());
    const ChannelStore store(m_tmp->path());
    writeFile(store.FileName(0), OldContent);
    if (fillFirst) {
        QFile filler(m_tmp->filePath("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
    }
    VectorChannel channel;
    for (int i = 0; i < points; ++i)
        channel.Append(i, 0.1 * i);
    const VectorChannel before = channel;

    expectError([&] { store.Save(0, channel, '.'); }, QStringLiteral("Stream write error"));
    try {
        store.Save(0, channel, '.');
    } catch (const EWriteError &e) {
        // The error box's details name the file and the cause.
        QCOMPARE(e.Details(), store.FileName(0) + QStringLiteral(": No space left on device"));
    }
    QCOMPARE(readFile(store.FileName(0)), OldContent);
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
    writeFile(store.FileName(0), "1\t1\r\n2\t2,5\r\n3\t3\r\n");
    VectorChannel channel = twoPoints();
    expectError([&] { store.Load(0, channel, '.'); },
                QStringLiteral("'2,5' is not a valid floating point value"));
    QCOMPARE(channel.points, (QList<PlotPoint>{{1, 1}}));
}

void TestChannelStoreFile::systemErrorShortened_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "No such file or directory" << "No such file or directory";
    QTest::newRow("full stop, line break")
        << "The system cannot find the path specified.\r\n" << "The system cannot find the path specified";
    QTest::newRow("spaces and stops") << "Access is denied. . \n " << "Access is denied";
    QTest::newRow("inner stops stay") << "Disk 1.2 full" << "Disk 1.2 full";
}

void TestChannelStoreFile::systemErrorShortened()
{
    QFETCH(QString, description);
    QFETCH(QString, shown);
    QCOMPARE(ShortSystemError(description), shown);
}

QTEST_GUILESS_MAIN(TestChannelStoreFile)
#include "tst_channelstorefile.moc"
