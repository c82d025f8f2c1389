// Replays the store codec fuzz target's seed corpus through the same checks.
#include "../CorpusReplay.h"
#include "CodecCheck.h"

class TestCodecCorpus : public QObject {
    Q_OBJECT
private slots:
    void corpus_data() { corpusreplay::addRows(CODEC_CORPUS_DIR); }
    void corpus()
    {
        QFETCH(QString, path);
        const std::string error = corpusreplay::replay(path, codeccheck::checkFuzzInput);
        QVERIFY2(error.empty(), error.c_str());
    }
};

QTEST_GUILESS_MAIN(TestCodecCorpus)
#include "tst_codec_corpus.moc"
