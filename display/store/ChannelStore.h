#pragma once

#include <QString>

class ChannelPoints;

// The eight channel store files "Channel1.cfg" .. "Channel8.cfg", all in one
// directory.
class ChannelStore {
public:
    // The directory fixed when the program was built (VARNEL_CHANNEL_STORE_DIR),
    // used as it is; when none was fixed, the user's own data directory
    // (QStandardPaths::AppDataLocation), created with mode 0700 on the first
    // save if it is missing.
    static ChannelStore Default();

    explicit ChannelStore(QString dir, bool createDir = false)
        : m_dir(std::move(dir)), m_createDir(createDir) {}

    const QString &Dir() const { return m_dir; }
    bool CreatesDir() const { return m_createDir; }

    // The full name of the store file of channel k (0..7).
    QString FileName(int k) const;

    // Makes the user's data directory (mode 0700) if this store uses it and
    // it is missing; when it cannot be made, creating the file fails and says why.
    void PrepareSave() const;
    // Writes channel k's points to its file (see SaveChannelFile).
    void Save(int k, const ChannelPoints &points, char decimal) const;
    // Empties the channel and appends the points of channel k's file (see LoadChannelFile).
    void Load(int k, ChannelPoints &points, char decimal) const;

private:
    QString m_dir;
    bool m_createDir = false;
};
