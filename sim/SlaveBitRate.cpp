#include "SlaveBitRate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

qint64 SlaveBitRate(int masterFd)
{
    // On a master, the terminal ioctls read the slave's settings.
    termios2 tio{};
    if (::ioctl(masterFd, TCGETS2, &tio) != 0)
        return -1;
    return qint64(tio.c_ospeed);
}
