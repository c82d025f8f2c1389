/*
 * Maps channel numbers to file names in one directory and passes saving and loading on to the
 * channel file functions. Only saving may create the directory.
 */
#include "ChannelStore.h"

#include "ChannelStoreDir.h"
#include "ChannelStoreFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

ChannelStore ChannelStore::Default()
{
    const QString fixed = QString::fromUtf8(VARNEL_CHANNEL_STORE_DIR);
    if (!fixed.isEmpty())
        return ChannelStore(fixed);
    return ChannelStore(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), true);
}

QString ChannelStore::FileName(int k) const
{
    // Channel 0 is stored in Channel1.cfg.
    return QDir(m_dir).absoluteFilePath(QStringLiteral("Channel%1.cfg").arg(k + 1));
}

void ChannelStore::PrepareSave() const
{
    // The user's data directory is private to them.
    if (m_createDir && !QDir(m_dir).exists()) {
        // Missing parents get default permissions; only the last folder is made owner-only.
        QDir().mkpath(QFileInfo(m_dir).absolutePath());
        QDir().mkdir(m_dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

void ChannelStore::Save(int k, const ChannelPoints &points, char decimal) const
{
    PrepareSave();
    SaveChannelFile(points, FileName(k), decimal);
}

void ChannelStore::Load(int k, ChannelPoints &points, char decimal) const
{
    // The true empties the channel, but only once the file has been read.
    LoadChannelFile(points, FileName(k), true, decimal);
}
