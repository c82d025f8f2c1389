// Replays the hex routines fuzz target's seed corpus through the same checks.
#include "../CorpusReplay.h"
#include "HexCheck.h"

class TestHexCorpus : public QObject {
    Q_OBJECT
private slots:
    void corpus_data() { corpusreplay::addRows(HEX_CORPUS_DIR); }
    void corpus()
    {
        QFETCH(QString, path);
        const std::string error = corpusreplay::replay(path, hexcheck::checkFuzzInput);
        QVERIFY2(error.empty(), error.c_str());
    }
};

QTEST_GUILESS_MAIN(TestHexCorpus)
#include "tst_hex_corpus.moc"
