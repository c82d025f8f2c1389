#include "PageArena.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's annotations, exported by its runtime.
extern "C" void AnnotateIgnoreWritesBegin(const char *file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char *file, int line);
#endif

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

bool mapAnonymous(void *addr, qint64 bytes, int prot)
{
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | (prot == PROT_NONE ? MAP_NORESERVE : 0);
    return ::mmap(addr, size_t(bytes), prot, flags, -1, 0) != MAP_FAILED;
}

void punch(int fd, qint64 offset, qint64 bytes)
{
    ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, bytes);
}

} // namespace

char *PageArena::ReserveAddresses(qint64 &bytes)
{
    constexpr qint64 Least = qint64(1) << 32;
    for (qint64 want = bytes; want >= std::min(bytes, Least); want /= 2) {
        void *base = ::mmap(nullptr, size_t(want), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base != MAP_FAILED) {
            bytes = want;
            return static_cast<char *>(base);
        }
    }
    bytes = 0;
    return nullptr;
}

PageArena::PageArena(Config config)
    : m_config(std::move(config))
{
    m_config.chunkSize = std::max(RoundUp(m_config.chunkSize), PageBytes);
    m_config.slabSize = std::max(RoundUp(m_config.slabSize), PageBytes);
    m_reserved = AllocateReservation;
    m_base = ReserveAddresses(m_reserved);
    if (!m_config.dir.isEmpty())
        m_fd = openUnlinked(m_config.dir, m_problem);
    if (m_fd >= 0)
        m_writer = std::thread([this] { writerLoop(); });
}

PageArena::~PageArena()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_writer.joinable())
        m_writer.join();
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
        // they seal goes to the file).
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
    // Memory past the budget is on its way to the file: it takes room there.
    qint64 room = m_config.memoryBudget - m_memoryBytes + (m_fileSize - m_fileTop);
    qint64 avail = 0, keep = 0;
    if (diskSpace(avail, keep))
        room += std::max<qint64>(0, avail - keep);
    return std::max<qint64>(0, room);
}

bool PageArena::diskSpace(qint64 &avail, qint64 &keep) const
{
    struct statvfs fs {};
    if (::fstatvfs(m_fd, &fs) != 0)
        return false;
    const qint64 unit = qint64(fs.f_frsize);
    avail = qint64(fs.f_bavail) * unit;
    keep = std::min(m_config.keepFreeBytes, qint64(fs.f_blocks) * unit / 100 * m_config.keepFreePercent);
    return true;
}

bool PageArena::roomToGrow(qint64 bytes, QString &problem) const
{
    qint64 avail = 0, keep = 0;
    if (!diskSpace(avail, keep)) {
        problem = QStringLiteral("%1: %2").arg(m_config.dir, systemText(errno));
        return false;
    }
    if (avail - bytes < keep) {
        problem = QStringLiteral("%1: the disk is full (%2 MB kept free for the system)")
                      .arg(m_config.dir)
                      .arg(keep >> 20);
        return false;
    }
    return true;
}

// Under the lock: may `bytes` more of anonymous memory be handed out?
bool PageArena::admit(qint64 bytes, QString &notice)
{
    if (m_fd < 0) {
        const bool overBudget = m_memoryBytes + bytes > m_config.memoryBudget;
        // No usable folder: ordinary memory, said once.
        if (overBudget && !m_fallbackSaid) {
            m_fallbackSaid = true;
            notice = m_problem;
        }
        return true;
    }
    // The disk is full: memory is handed out only up to what the history held
    // when it filled (or the budget), so what a clear gives back can be used
    // again and the memory held stays bounded.
    return !m_refusing || m_memoryBytes + bytes <= std::max(m_config.memoryBudget, m_refusedMemory);
}

void PageArena::report(const QString &refused, const QString &notice)
{
    if (!refused.isEmpty())
        emit Refused(refused);
    if (!notice.isEmpty())
        emit Unusable(notice);
}

bool PageArena::MapAt(void *addr, qint64 bytes)
{
    bytes = RoundUp(bytes);
    QString notice;
    {
        std::lock_guard lock(m_mutex);
        if (!admit(bytes, notice))
            return false;
        if (!mapAnonymous(addr, bytes, PROT_READ | PROT_WRITE))
            return false;
        m_memoryBytes += bytes;
    }
    report({}, notice);
    return true;
}

// Under the lock: drops every seal inside [addr, addr + bytes) and settles
// the accounts, waiting for one the writer is writing. Sealed file space is
// punched out.
void PageArena::forget(char *addr, qint64 bytes, std::unique_lock<std::mutex> &lock)
{
    qint64 sealed = 0;
    for (;;) {
        auto it = m_seals.lower_bound(addr);
        bool waited = false;
        for (; it != m_seals.end() && it->first < addr + bytes;) {
            if (it->second.state == State::Writing) {
                m_written.wait(lock);
                waited = true;
                break;
            }
            if (it->second.state == State::Queued) {
                m_queue.erase(std::find(m_queue.begin(), m_queue.end(), it->first));
                m_queuedBytes -= it->second.bytes;
            } else {
                punch(m_fd, it->second.fileOffset, it->second.bytes);
                m_freeFile[it->second.bytes].push_back(it->second.fileOffset);
                sealed += it->second.bytes;
            }
            it = m_seals.erase(it);
        }
        if (!waited)
            break;
    }
    m_fileBytes -= sealed;
    m_memoryBytes -= bytes - sealed;
    if (sealed > 0)
        m_refusing = false; // space came back
}

void PageArena::UnmapAt(void *addr, qint64 bytes)
{
    bytes = RoundUp(bytes);
    char *a = static_cast<char *>(addr);
    std::unique_lock lock(m_mutex);
    forget(a, bytes, lock);
    mapAnonymous(a, bytes, PROT_NONE);
}

void PageArena::Seal(void *addr, qint64 bytes)
{
    bytes = RoundUp(bytes);
    char *a = static_cast<char *>(addr);
    {
        std::lock_guard lock(m_mutex);
        // Only what passes the budget goes to the file, and only once.
        if (m_fd < 0 || m_refusing || m_memoryBytes - m_queuedBytes <= m_config.memoryBudget || m_seals.count(a))
            return;
        m_seals[a] = Sealing{bytes, State::Queued, -1};
        m_queue.push_back(a);
        const bool wake = m_queuedBytes < BatchBytes && m_queuedBytes + bytes >= BatchBytes;
        m_queuedBytes += bytes;
        if (!wake)
            return;
    }
    m_wake.notify_one();
}

void PageArena::UnsealPending(void *addr, qint64 bytes)
{
    char *a = static_cast<char *>(addr);
    std::unique_lock lock(m_mutex);
    for (auto it = m_seals.lower_bound(a); it != m_seals.end() && it->first < a + bytes;) {
        if (it->second.state == State::Writing) {
            m_written.wait(lock);
            it = m_seals.lower_bound(a);
        } else if (it->second.state == State::Queued) {
            m_queue.erase(std::find(m_queue.begin(), m_queue.end(), it->first));
            m_queuedBytes -= it->second.bytes;
            it = m_seals.erase(it);
        } else {
            ++it;
        }
    }
}

void PageArena::WaitForSeals()
{
    std::unique_lock lock(m_mutex);
    m_flush = true; // no batch waits for more
    m_wake.notify_one();
    m_written.wait(lock, [this] {
        return m_queue.empty()
               && std::none_of(m_seals.begin(), m_seals.end(),
                               [](const auto &s) { return s.second.state == State::Writing; });
    });
}

// On the writer thread, without the lock: file space for a seal of `bytes`,
// reserved on disk; -1 with the problem when there is none.
qint64 PageArena::takeFile(qint64 bytes, QString &problem)
{
    qint64 offset = -1, size = 0, top = 0;
    {
        std::lock_guard lock(m_mutex);
        auto free = m_freeFile.find(bytes);
        if (free != m_freeFile.end() && !free->second.empty()) {
            offset = free->second.back();
            free->second.pop_back();
        }
        size = m_fileSize;
        top = m_fileTop;
    }
    if (offset >= 0) {
        // Punched out when given back: reserve it again.
        const int rc = roomToGrow(bytes, problem) ? ::posix_fallocate(m_fd, offset, bytes) : -1;
        if (rc == 0)
            return offset;
        if (rc > 0) {
            punch(m_fd, offset, bytes);
            problem = QStringLiteral("%1: %2").arg(m_config.dir, systemText(rc));
        }
        std::lock_guard lock(m_mutex);
        m_freeFile[bytes].push_back(offset);
        return -1;
    }
    if (top + bytes > size) {
        // A whole chunk where there is room for it, else just what is needed,
        // so the disk is used up to the kept reserve.
        const qint64 need = top + bytes - size;
        qint64 grow = (need + m_config.chunkSize - 1) / m_config.chunkSize * m_config.chunkSize;
        QString unused;
        if (!roomToGrow(grow, unused))
            grow = need;
        if (!roomToGrow(grow, problem))
            return -1;
        const int rc = ::posix_fallocate(m_fd, size, grow);
        if (rc != 0) {
            ::ftruncate(m_fd, size); // whatever part was reserved goes back
            problem = QStringLiteral("%1: %2").arg(m_config.dir, systemText(rc));
            return -1;
        }
        size += grow;
    }
    std::lock_guard lock(m_mutex);
    m_fileSize = size;
    m_fileTop = top + bytes;
    return top;
}

bool PageArena::writeRun(char *addr, qint64 bytes, qint64 offset, QString &problem)
{
    for (qint64 done = 0; done < bytes;) {
        const ssize_t n = ::pwrite(m_fd, addr + done, size_t(bytes - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            problem = QStringLiteral("%1: %2").arg(m_config.dir, systemText(n < 0 ? errno : EIO));
            return false;
        }
        done += n;
    }
    // The file's copy takes the memory's place at the same address. Readers
    // may be reading the sealed pages meanwhile: they hold the same bytes
    // before and after, and the kernel swaps them under its own lock. Under
    // ThreadSanitizer the mapping is therefore not counted as a write (it
    // would be, of the whole range, and every later read would be a report).
#if defined(__SANITIZE_THREAD__)
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
#endif
    const bool mapped = ::mmap(addr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, m_fd, offset)
                        != MAP_FAILED;
#if defined(__SANITIZE_THREAD__)
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
#endif
    if (!mapped) {
        problem = QStringLiteral("%1: %2").arg(m_config.dir, systemText(errno));
        return false;
    }
    return true;
}

void PageArena::writerLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Seals are written in batches, so neighbours go out as one write and
        // one mapping: fewer interruptions of the thread that appends.
        m_wake.wait_for(lock, std::chrono::milliseconds(200),
                        [this] { return m_stop || m_flush || m_queuedBytes >= BatchBytes; });
        if (m_stop)
            return;
        m_flush = false;
        if (m_queue.empty())
            continue;
        std::vector<char *> batch(m_queue.begin(), m_queue.end());
        m_queue.clear();
        m_queuedBytes = 0;
        std::sort(batch.begin(), batch.end());
        struct Item {
            char *addr;
            qint64 bytes;
            qint64 offset = -1;
        };
        std::vector<Item> items;
        for (char *a : batch) {
            Sealing &s = m_seals[a];
            s.state = State::Writing;
            items.push_back(Item{a, s.bytes});
        }
        lock.unlock();

        // File space for each in turn (neighbours get neighbouring space),
        // then one write and one mapping for each stretch that is contiguous
        // in memory and in the file.
        QString problem;
        std::size_t reserved = 0;
        while (reserved < items.size() && (items[reserved].offset = takeFile(items[reserved].bytes, problem)) >= 0)
            ++reserved;
        std::size_t written = 0;
        bool ok = true;
        while (ok && written < reserved) {
            std::size_t j = written + 1;
            while (j < reserved && items[j].addr == items[j - 1].addr + items[j - 1].bytes
                   && items[j].offset == items[j - 1].offset + items[j - 1].bytes)
                ++j;
            const qint64 bytes = items[j - 1].addr + items[j - 1].bytes - items[written].addr;
            ok = writeRun(items[written].addr, bytes, items[written].offset, problem);
            if (ok)
                written = j;
        }
        if (written < items.size()) {
            // What could not be written keeps its memory, whole.
            lock.lock();
            for (std::size_t k = written; k < items.size(); ++k) {
                if (items[k].offset >= 0)
                    m_freeFile[items[k].bytes].push_back(items[k].offset);
                m_seals.erase(items[k].addr);
            }
            items.resize(written);
            m_problem = problem;
            const bool refuse = !m_refusing; // once, until space comes back
            if (refuse)
                m_refusedMemory = m_memoryBytes;
            m_refusing = true;
            lock.unlock();
            if (refuse)
                report(problem, {});
        }
        lock.lock();
        for (const Item &it : items) {
            Sealing &s = m_seals[it.addr];
            s.state = State::Sealed;
            s.fileOffset = it.offset;
            m_memoryBytes -= it.bytes;
            m_fileBytes += it.bytes;
        }
        m_written.notify_all();
    }
}

void *PageArena::Allocate(qint64 bytes)
{
    bytes = RoundUp(std::max<qint64>(bytes, 1));
    QString notice;
    char *addr = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!admit(bytes, notice))
            return nullptr;
        auto free = m_freePages.find(bytes);
        if (free != m_freePages.end() && !free->second.empty()) {
            addr = free->second.back();
            free->second.pop_back();
        } else if (!m_slabs.empty() && m_slabs.back().top + bytes <= m_slabs.back().bytes) {
            Slab &slab = m_slabs.back();
            addr = slab.addr + slab.top;
            slab.top += bytes;
        } else {
            // A new slab, at the next free address of the arena's reservation.
            const qint64 size = std::max(m_config.slabSize, bytes);
            if (!m_base || m_top + size > m_reserved || !mapAnonymous(m_base + m_top, size, PROT_READ | PROT_WRITE))
                return nullptr;
            m_slabs.push_back(Slab{m_base + m_top, size, bytes});
            addr = m_base + m_top;
            m_top += size;
        }
        m_memoryBytes += bytes;
    }
    report({}, notice);
    return addr;
}

void PageArena::Release(void *p, qint64 bytes)
{
    if (!p)
        return;
    bytes = RoundUp(std::max<qint64>(bytes, 1));
    char *addr = static_cast<char *>(p);
    std::unique_lock lock(m_mutex);
    forget(addr, bytes, lock);
    // Fresh zero pages in its place, for the next piece of this size; the
    // memory itself goes back to the system.
    mapAnonymous(addr, bytes, PROT_READ | PROT_WRITE);
    m_freePages[bytes].push_back(addr);
}
