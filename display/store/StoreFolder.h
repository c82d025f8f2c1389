#pragma once

#include <QString>

// The folder of the store files, held open by a descriptor. It is checked
// through that descriptor and every file is then opened relative to it
// (openat), so nothing can be swapped between the check and the use.
//
// A folder that another user owns, or that the group or others may write,
// lets them plant a store file as a symlink to any file of the user's, which
// the next save would overwrite: such a folder is refused. A symlink to the
// folder itself is followed; the check applies to the folder it leads to.
class StoreFolder {
public:
    explicit StoreFolder(const QString &dir);
    ~StoreFolder();
    StoreFolder(const StoreFolder &) = delete;
    StoreFolder &operator=(const StoreFolder &) = delete;

    // Why the folder cannot be used (the system's error, or its owner or
    // rights and how to fix them); empty when it can.
    const QString &Refusal() const { return m_refusal; }
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
    QString m_refusal;
};
