// Replays the memo fuzz target's seed corpus through the same checks.
#include "../CorpusReplay.h"
#include "MemoCheck.h"

class TestMemoCorpus : public QObject {
    Q_OBJECT
private slots:
    void corpus_data() { corpusreplay::addRows(MEMO_CORPUS_DIR); }
    void corpus()
    {
        QFETCH(QString, path);
        const std::string error = corpusreplay::replay(path, memocheck::checkFuzzInput);
        QVERIFY2(error.empty(), error.c_str());
    }
};

QTEST_GUILESS_MAIN(TestMemoCorpus)
#include "tst_memo_corpus.moc"
