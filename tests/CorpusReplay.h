#pragma once

// Replays a fuzz target's seed corpus through the target's checks, so every
// build (with any compiler) runs what the fuzzer starts from.
#include <QDir>
#include <QFile>
#include <QTest>

#include <cstdint>
#include <string>

namespace corpusreplay {

// One row per file of dir; needs a "path" column of QString.
inline void addRows(const char *dir)
{
    QTest::addColumn<QString>("path");
    const QDir corpus(QString::fromUtf8(dir));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    QVERIFY2(!names.isEmpty(), "the seed corpus is missing");
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << corpus.filePath(name);
}

// The check's finding for the file at path, empty when it passes.
template <typename Check>
std::string replay(const QString &path, Check check)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "cannot read " + path.toStdString();
    const QByteArray input = file.readAll();
    return check(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
}

} // namespace corpusreplay
