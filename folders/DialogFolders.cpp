/*
 * Picks the folder a file dialog opens in, remembered separately for each kind of dialog. Used
 * records the folder of a chosen file, and Start checks on each call that it still exists before
 * falling back to Documents, then home.
 */
#include "DialogFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

DialogFolders::DialogFolders()
    : DialogFolders(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::homePath())
{
}

DialogFolders::DialogFolders(QString documents, QString home)
    : m_documents(std::move(documents)), m_home(std::move(home))
{
}

DialogFolders &DialogFolders::ThisRun()
{
    static DialogFolders folders;
    return folders;
}

QString DialogFolders::Start(Kind kind) const
{
    // A folder removed since it was used no longer counts.
    const QString last = m_last.value(int(kind));
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    if (!m_documents.isEmpty() && QFileInfo(m_documents).isDir())
        return m_documents;
    return m_home;
}

void DialogFolders::Used(Kind kind, const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    // Only the folder is kept, as an absolute path: /data/run1.csv leaves /data.
    m_last.insert(int(kind), QFileInfo(fileName).absolutePath());
}
