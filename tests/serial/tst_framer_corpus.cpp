// Replays the fuzz target's seed corpus through the same checks, with any compiler.
#include "FramerCheck.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestFramerCorpus : public QObject {
    Q_OBJECT
private slots:
    void corpus_data();
    void corpus();
};

void TestFramerCorpus::corpus_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(FRAMER_CORPUS_DIR));
    // Sorted by name, so the rows run in the same order whatever order the file system lists them
    // in.
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    // A missing or empty directory just gives an empty list, so this check fails here instead of
    // leaving corpus() with little or nothing to replay.
    QVERIFY2(names.size() >= 3, "the seed corpus is missing");
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
}

void TestFramerCorpus::corpus()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray input = file.readAll();
    // The check answers with an empty string when the input passes; any other text becomes the
    // failure message.
    const std::string error =
        framercheck::checkFuzzInput(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
    QVERIFY2(error.empty(), error.c_str());
}

QTEST_GUILESS_MAIN(TestFramerCorpus)
#include "tst_framer_corpus.moc"
