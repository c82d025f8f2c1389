#pragma once

#include <QByteArray>
#include <QFile>
#include <QTest>

// A file's bytes, "<missing>" when it cannot be read, so a comparison shows it.
inline QByteArray FileBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes bytes into a file of a test, failing the test if it cannot.
inline void WriteFileBytes(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}
