#pragma once

// A small tmpfs mounted over a directory for a test's life, for a disk that
// fills up. Mounting needs the right to; where it is missing, Mounted() is
// false and the test skips.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <sys/mount.h>

class SmallDisk {
public:
    SmallDisk(const QString &dir, const char *size) : m_dir(QFile::encodeName(dir))
    {
        m_mounted = ::mount("varnel-test", m_dir.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                            (QByteArray("size=") + size).constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_dir.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool Mounted() const { return m_mounted; }

private:
    QByteArray m_dir;
    bool m_mounted = false;
};
