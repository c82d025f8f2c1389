// Replays the CSV reader fuzz target's seed corpus through the same checks.
#include "../CorpusReplay.h"
#include "CsvCheck.h"

class TestCsvCorpus : public QObject {
    Q_OBJECT
private slots:
    void corpus_data() { corpusreplay::addRows(CSV_CORPUS_DIR); }
    void corpus()
    {
        QFETCH(QString, path);
        const std::string error = corpusreplay::replay(path, csvcheck::checkFuzzInput);
        QVERIFY2(error.empty(), error.c_str());
    }
};

QTEST_GUILESS_MAIN(TestCsvCorpus)
#include "tst_csv_corpus.moc"
