#include "DialogFolders.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using Kind = DialogFolders::Kind;

// Where the file dialogs start, over real folders: the current folder is
// made a folder of its own, so a start there would show.
class TestDialogFolders : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startFolder_data();
    void startFolder();
    void ThisRunIsTheUsersFolders();

private:
    QTemporaryDir m_root;
};

void TestDialogFolders::initTestCase()
{
    QVERIFY(m_root.isValid());
    for (const char *sub : {"home", "home/Documents", "elsewhere", "current"})
        QVERIFY(QDir(m_root.path()).mkpath(QString::fromLatin1(sub)));
    QVERIFY(QDir::setCurrent(m_root.filePath(QStringLiteral("current"))));
}

void TestDialogFolders::startFolder_data()
{
    QTest::addColumn<QString>("documents");  // under the root
    QTest::addColumn<QString>("usedFolder"); // where a recording was written; empty: none
    QTest::addColumn<bool>("usedRemoved");   // that folder was removed since
    QTest::addColumn<QString>("recording");  // expected starts, under the root
    QTest::addColumn<QString>("others");     // of the other kinds

    QTest::newRow("no Documents: home") << "home/Missing" << "" << false << "home" << "home";
    QTest::newRow("Documents") << "home/Documents" << "" << false << "home/Documents" << "home/Documents";
    QTest::newRow("after a save elsewhere, for its kind only")
        << "home/Documents" << "elsewhere" << false << "elsewhere" << "home/Documents";
    QTest::newRow("no Documents, after a save elsewhere") << "home/Missing" << "elsewhere" << false
                                                          << "elsewhere" << "home";
    QTest::newRow("the folder used was removed") << "home/Documents" << "gone" << true << "home/Documents"
                                                 << "home/Documents";
}

void TestDialogFolders::startFolder()
{
    QFETCH(QString, documents);
    QFETCH(QString, usedFolder);
    QFETCH(bool, usedRemoved);
    QFETCH(QString, recording);
    QFETCH(QString, others);
    DialogFolders folders(m_root.filePath(documents), m_root.filePath(QStringLiteral("home")));
    if (!usedFolder.isEmpty()) {
        QVERIFY(QDir(m_root.path()).mkpath(usedFolder));
        folders.Used(Kind::Recording, m_root.filePath(usedFolder + QStringLiteral("/run.csv")));
        if (usedRemoved)
            QVERIFY(QDir(m_root.filePath(usedFolder)).removeRecursively());
    }
    folders.Used(Kind::Picture, QString()); // a cancelled dialog changes nothing
    QCOMPARE(folders.Start(Kind::Recording), m_root.filePath(recording));
    for (Kind kind : {Kind::OpenRecording, Kind::Picture, Kind::Setup})
        QCOMPARE(folders.Start(kind), m_root.filePath(others));
}

void TestDialogFolders::ThisRunIsTheUsersFolders()
{
    // The run's folders are the user's, never the current folder, and what
    // one dialog used is what the next one of its kind starts in.
    DialogFolders &run = DialogFolders::ThisRun();
    const QString start = run.Start(Kind::Picture);
    QVERIFY(start == QDir::homePath() || start.startsWith(QDir::homePath() + u'/'));
    QVERIFY(start != QDir::currentPath());
    run.Used(Kind::Picture, m_root.filePath(QStringLiteral("elsewhere/plot.png")));
    QCOMPARE(DialogFolders::ThisRun().Start(Kind::Picture), m_root.filePath(QStringLiteral("elsewhere")));
}

QTEST_GUILESS_MAIN(TestDialogFolders)
#include "tst_dialogfolders.moc"
