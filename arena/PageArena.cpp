#include "PageArena.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Address space for Allocate: reserved, not committed, so its size costs nothing.
constexpr qint64 AllocateReservation = qint64(1) << 40;

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// An unlinked file in dir: O_TMPFILE where the file system has it, else a
// file created and unlinked at once.
int openUnlinked(const QString &dir, QString &problem)
{
    const QByteArray path = QFile::encodeName(dir);
    int fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    QByteArray name = path + "/history-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        problem = QStringLiteral("%1: %2").arg(dir, systemText(errno));
        return -1;
    }
    ::unlink(name.constData());
    return fd;
}

} // namespace

PageArena::PageArena(Config config)
    : m_config(std::move(config))
{
    m_config.chunkSize = std::max(RoundUp(m_config.chunkSize), PageBytes);
    void *base = ::mmap(nullptr, size_t(AllocateReservation), PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base != MAP_FAILED) {
        m_base = static_cast<char *>(base);
        m_reserved = AllocateReservation;
    }
    if (!m_config.dir.isEmpty())
        m_fd = openUnlinked(m_config.dir, m_problem);
}

PageArena::~PageArena()
{
    if (m_base)
        ::munmap(m_base, size_t(m_reserved));
    if (m_fd >= 0)
        ::close(m_fd);
}

PageArena &PageArena::Default()
{
    static PageArena *arena = [] {
        Config config;
        // The budget can be set for a run (tests set 0, so that every page
        // comes from the file).
        bool ok = false;
        const qint64 budget = qEnvironmentVariable("VARNEL_MEMORY_BUDGET").toLongLong(&ok);
        if (ok && budget >= 0)
            config.memoryBudget = budget;
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        QString problem;
        if (dir.isEmpty()) {
            problem = QStringLiteral("no cache folder is known");
        } else if (!QDir(dir).exists()) {
            if (QDir().mkpath(dir))
                QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            else
                problem = QStringLiteral("%1: cannot create the folder").arg(dir);
        }
        if (problem.isEmpty())
            config.dir = dir;
        auto *a = new PageArena(config); // lives as long as the process: histories free into it at exit
        if (!problem.isEmpty())
            a->m_problem = problem;
        return a;
    }();
    return *arena;
}

QString PageArena::Problem() const
{
    std::lock_guard lock(m_mutex);
    return m_problem;
}

qint64 PageArena::MemoryBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_memoryBytes;
}

qint64 PageArena::FileBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_fileBytes;
}

qint64 PageArena::PiecesInUse() const
{
    std::lock_guard lock(m_mutex);
    return m_pagesInUse;
}

qint64 PageArena::DiskBytes() const
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return 0;
    return qint64(st.st_blocks) * 512;
}

qint64 PageArena::Room() const
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0)
        return -1;
    qint64 room = std::max<qint64>(0, m_config.memoryBudget - m_memoryBytes) + (m_fileSize - m_fileTop);
    struct statvfs fs {};
    if (::fstatvfs(m_fd, &fs) == 0) {
        const qint64 unit = qint64(fs.f_frsize);
        const qint64 keep = std::min(m_config.keepFreeBytes, qint64(fs.f_blocks) * unit / 100 * m_config.keepFreePercent);
        room += std::max<qint64>(0, qint64(fs.f_bavail) * unit - keep);
    }
    return room;
}

bool PageArena::roomToGrow(qint64 bytes, QString &problem) const
{
    struct statvfs fs {};
    if (::fstatvfs(m_fd, &fs) != 0) {
        problem = QStringLiteral("%1: %2").arg(m_config.dir, systemText(errno));
        return false;
    }
    const qint64 unit = qint64(fs.f_frsize);
    const qint64 avail = qint64(fs.f_bavail) * unit;
    const qint64 keep = std::min(m_config.keepFreeBytes, qint64(fs.f_blocks) * unit / 100 * m_config.keepFreePercent);
    if (avail - bytes < keep) {
        problem = QStringLiteral("%1: the disk is full (%2 MB kept free for the system)")
                      .arg(m_config.dir)
                      .arg(keep >> 20);
        return false;
    }
    return true;
}

bool PageArena::growFile(qint64 bytes, QString &problem)
{
    if (!roomToGrow(bytes, problem))
        return false;
    const int rc = ::posix_fallocate(m_fd, m_fileSize, bytes);
    if (rc != 0) {
        // Whatever part was reserved is given back: the file keeps its size.
        ::ftruncate(m_fd, m_fileSize);
        problem = QStringLiteral("%1: %2").arg(m_config.dir, systemText(rc));
        return false;
    }
    m_fileSize += bytes;
    return true;
}

std::optional<PageArena::Extent> PageArena::take(qint64 bytes, QString &problem, QString &notice)
{
    if (m_memoryBytes + bytes <= m_config.memoryBudget) {
        m_memoryBytes += bytes;
        return Extent{-1, bytes};
    }
    if (m_fd < 0) {
        // No usable folder: ordinary memory, said once.
        if (!m_fallbackSaid) {
            m_fallbackSaid = true;
            notice = m_problem;
        }
        m_memoryBytes += bytes;
        return Extent{-1, bytes};
    }
    auto free = m_freeFile.find(bytes);
    if (free != m_freeFile.end() && !free->second.empty()) {
        const qint64 offset = free->second.back();
        // Punched out when given back: reserve it again before it is mapped.
        if (!roomToGrow(bytes, problem))
            return std::nullopt;
        const int rc = ::posix_fallocate(m_fd, offset, bytes);
        if (rc != 0) {
            ::fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, bytes);
            problem = QStringLiteral("%1: %2").arg(m_config.dir, systemText(rc));
            return std::nullopt;
        }
        free->second.pop_back();
        m_fileBytes += bytes;
        return Extent{offset, bytes};
    }
    if (m_fileTop + bytes > m_fileSize) {
        // A whole chunk where there is room for it, else just what is needed,
        // so the disk is used up to the kept reserve.
        const qint64 need = m_fileTop + bytes - m_fileSize;
        const qint64 chunks = (need + m_config.chunkSize - 1) / m_config.chunkSize;
        QString unused;
        if (!growFile(chunks * m_config.chunkSize, unused) && !growFile(need, problem))
            return std::nullopt;
    }
    const Extent e{m_fileTop, bytes};
    m_fileTop += bytes;
    m_fileBytes += bytes;
    return e;
}

void PageArena::give(const Extent &extent)
{
    if (extent.fileOffset < 0) {
        m_memoryBytes -= extent.bytes;
    } else {
        // The disk space goes back to the file system at once.
        ::fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, extent.fileOffset, extent.bytes);
        m_freeFile[extent.bytes].push_back(extent.fileOffset);
        m_fileBytes -= extent.bytes;
    }
    m_refusing = false;
}

bool PageArena::MapAt(void *addr, qint64 bytes, Extent &extent)
{
    return mapAt(addr, bytes, extent, true);
}

bool PageArena::mapAt(void *addr, qint64 bytes, Extent &extent, bool report)
{
    bytes = RoundUp(bytes);
    QString problem, notice;
    bool mapped = false;
    {
        std::lock_guard lock(m_mutex);
        if (const std::optional<Extent> e = take(bytes, problem, notice)) {
            void *p = e->fileOffset < 0
                          ? ::mmap(addr, size_t(bytes), PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0)
                          : ::mmap(addr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, m_fd,
                                   e->fileOffset);
            if (p != MAP_FAILED) {
                extent = *e;
                mapped = true;
            } else {
                problem = QStringLiteral("%1: %2").arg(m_config.dir, systemText(errno));
                give(*e);
            }
        }
        if (!mapped && report) {
            m_problem = problem;
            report = !m_refusing; // once, until space comes back
            m_refusing = true;
        }
    }
    // Signals go out without the lock, so a handler may ask the arena again.
    if (!mapped && report)
        emit Refused(problem);
    if (!notice.isEmpty())
        emit Unusable(notice);
    return mapped;
}

void PageArena::UnmapAt(void *addr, const Extent &extent)
{
    ::mmap(addr, size_t(extent.bytes), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
    std::lock_guard lock(m_mutex);
    give(extent);
}

void *PageArena::Allocate(qint64 bytes)
{
    bytes = RoundUp(std::max<qint64>(bytes, 1));
    QString problem;
    bool report = false;
    {
        std::lock_guard lock(m_mutex);
        auto free = m_freePages.find(bytes);
        if (free != m_freePages.end() && !free->second.empty()) {
            char *addr = free->second.back();
            const Slab &slab = slabOf(addr);
            if (slab.extent.fileOffset < 0) {
                free->second.pop_back();
                m_pagesInUse += bytes;
                return addr;
            }
            // Punched out when released: reserve the space again first.
            const qint64 offset = slab.extent.fileOffset + (addr - slab.addr);
            int rc = 0;
            if (roomToGrow(bytes, problem) && (rc = ::posix_fallocate(m_fd, offset, bytes)) == 0) {
                free->second.pop_back();
                m_pagesInUse += bytes;
                return addr;
            }
            if (rc != 0) {
                ::fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, bytes);
                problem = QStringLiteral("%1: %2").arg(m_config.dir, systemText(rc));
            }
            m_problem = problem;
            report = !m_refusing;
            m_refusing = true;
        } else if (!m_slabs.empty() && m_slabs.back().top + bytes <= m_slabs.back().extent.bytes) {
            Slab &slab = m_slabs.back();
            char *addr = slab.addr + slab.top;
            slab.top += bytes;
            m_pagesInUse += bytes;
            Prefault(addr, bytes);
            return addr;
        }
    }
    if (report) {
        emit Refused(problem);
        return nullptr;
    }
    if (!problem.isEmpty())
        return nullptr;

    // A new slab, at the next free address of the arena's reservation.
    const qint64 size = std::max(m_config.slabSize, bytes);
    char *addr = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!m_base || m_top + size > m_reserved)
            return nullptr;
        addr = m_base + m_top;
        m_top += size;
    }
    // A whole slab where there is room for it, else just the piece.
    Extent e;
    if (!mapAt(addr, size, e, size == bytes) && (size == bytes || !MapAt(addr, bytes, e)))
        return nullptr; // the reserved addresses stay unused
    std::lock_guard lock(m_mutex);
    m_slabs.push_back(Slab{addr, e, bytes});
    m_pagesInUse += bytes;
    Prefault(addr, bytes);
    return addr;
}

void PageArena::Prefault(void *addr, qint64 bytes)
{
    // One call faults the whole range in, far cheaper than a fault a page;
    // on a kernel without it the pages fault in as they are written.
    ::madvise(addr, size_t(RoundUp(bytes)), MADV_POPULATE_WRITE);
}

const PageArena::Slab &PageArena::slabOf(const char *addr) const
{
    auto it = std::upper_bound(m_slabs.begin(), m_slabs.end(), addr,
                               [](const char *a, const Slab &s) { return a < s.addr; });
    return *(it - 1);
}

void PageArena::Release(void *p, qint64 bytes)
{
    if (!p)
        return;
    bytes = RoundUp(std::max<qint64>(bytes, 1));
    char *addr = static_cast<char *>(p);
    std::lock_guard lock(m_mutex);
    const Slab &slab = slabOf(addr);
    // RAM or disk goes back to the system at once; the addresses are reused.
    if (slab.extent.fileOffset < 0)
        ::madvise(addr, size_t(bytes), MADV_DONTNEED);
    else
        ::fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, slab.extent.fileOffset + (addr - slab.addr),
                    bytes);
    m_freePages[bytes].push_back(addr);
    m_pagesInUse -= bytes;
    m_refusing = false;
}
