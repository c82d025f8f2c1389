#pragma once

#include <QHash>
#include <QString>

// Where a file dialog starts: the folder of the file of the same kind that
// this run last wrote or opened, else the user's Documents folder when it
// exists, else the home folder; never the current folder, which is wherever
// the program happened to be started (a source checkout, say). Kept in
// memory only: nothing is written, and the next run starts afresh.
class DialogFolders {
public:
    enum class Kind { Recording, OpenRecording, Picture, Export, Setup }; // Setup: saved and opened alike

    // The folders of the user running the program.
    DialogFolders();
    DialogFolders(QString documents, QString home);

    // The one every dialog of this run uses.
    static DialogFolders &ThisRun();

    QString Start(Kind kind) const;
    // fileName was chosen to be written or opened; its folder is where the
    // next dialog of its kind starts. An empty name changes nothing.
    void Used(Kind kind, const QString &fileName);

private:
    QString m_documents;
    QString m_home;
    QHash<int, QString> m_last;
};
