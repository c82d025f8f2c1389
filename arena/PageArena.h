#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Memory for histories that outgrow RAM.
//
// Everything is written in ordinary anonymous memory, so the thread that
// appends never waits for a disk. Once a range will not be written again its
// owner seals it: a writer thread copies it into one file, created unlinked in
// the user's cache folder, and maps the file over it at the same address. The
// kernel can drop such pages under memory pressure and read them back when
// they are looked at, so a long history never drives the process into an
// out-of-memory kill, and nothing is left on disk however the process ends.
// The first bytes (the memory budget, 64 MB by default) are never sealed, so
// short runs never touch the disk.
//
// The file's space is reserved with posix_fallocate before it is written.
// Growth stops while the file system would keep less than min(1 GB, 5 % of its
// size) free; the arena then refuses new memory (Refused, once) until space
// comes back. Space given back is punched out of the file at once.
//
// One mutex guards the arena, shared by the owners' threads and the writer;
// it is held for bookkeeping only, never across a write to the disk.
class PageArena : public QObject {
    Q_OBJECT
public:
    struct Config {
        // Folder of the backing file; empty: ordinary memory only.
        QString dir;
        qint64 memoryBudget = qint64(64) << 20;
        qint64 chunkSize = qint64(64) << 20;
        // Allocate carves its pieces out of slabs of this size.
        qint64 slabSize = qint64(8) << 20;
        // Growth stops while the file system would have less than
        // min(keepFreeBytes, keepFreePercent % of its size) free.
        qint64 keepFreeBytes = qint64(1) << 30;
        int keepFreePercent = 5;
    };
    static constexpr qint64 PageBytes = 4096;

    explicit PageArena(Config config);
    ~PageArena() override;
    PageArena(const PageArena &) = delete;
    PageArena &operator=(const PageArena &) = delete;

    // The process's arena, backed in QStandardPaths::CacheLocation (created 0700).
    static PageArena &Default();

    // `bytes` (rounded up to whole pages) of zero-filled memory, page aligned,
    // or nullptr when the arena refuses (the disk is full).
    void *Allocate(qint64 bytes);
    // Gives back what Allocate returned, with the same size.
    void Release(void *p, qint64 bytes);

    // Anonymous memory at addr (whole pages), inside a PROT_NONE reservation
    // of the caller's; false when the arena refuses.
    bool MapAt(void *addr, qint64 bytes);
    // Gives [addr, addr + bytes) back, sealed or not, and leaves it reserved
    // (PROT_NONE). Waits for a seal of it that is being written.
    void UnmapAt(void *addr, qint64 bytes);

    // [addr, addr + bytes), whole pages of memory from this arena, will not
    // be written again (it may still be read): the writer moves it to the
    // file. Ranges within the memory budget stay where they are.
    void Seal(void *addr, qint64 bytes);
    // Seals inside [addr, addr + bytes) that are still waiting are dropped
    // (their memory stays where it is) and one being written is waited for,
    // so the range may be written again; sealed pages take writes in place.
    void UnsealPending(void *addr, qint64 bytes);
    // Waits until every seal asked for so far is written (tests, benchmarks).
    void WaitForSeals();

    QString Dir() const { return m_config.dir; }
    bool HasFile() const { return m_fd >= 0; }
    // Why the arena last refused, or why it has no file; empty when fine.
    QString Problem() const;
    // Anonymous bytes and sealed (file) bytes held now.
    qint64 MemoryBytes() const;
    qint64 FileBytes() const;
    // The backing file's size on disk (its allocated blocks).
    qint64 DiskBytes() const;
    // About how many bytes it can still hand out: what is left of the memory
    // budget, the file's reserved but unused part, and what the file may
    // still grow before the kept reserve. -1 without a file (ordinary memory,
    // bounded only by the system's).
    qint64 Room() const;

    static qint64 RoundUp(qint64 bytes) { return (bytes + PageBytes - 1) / PageBytes * PageBytes; }
    // Reserves up to `bytes` of address space (no memory), halving the size
    // while the system refuses, down to 4 GiB: a process limited in address
    // space (ulimit -v, ThreadSanitizer's layout) gets a smaller history
    // instead of none. Sets bytes to what was reserved; nullptr if nothing.
    static char *ReserveAddresses(qint64 &bytes);

signals:
    // Emitted once each time the arena starts refusing memory (a full disk or
    // the kept reserve reached): the folder and the reason. It comes from the
    // writer thread: connect it queued.
    void Refused(const QString &message);
    // Emitted once, when the budget is first passed without a usable folder:
    // the history goes on in ordinary memory.
    void Unusable(const QString &message);

private:
    enum class State { Queued, Writing, Sealed };
    struct Sealing {
        qint64 bytes = 0;
        State state = State::Queued;
        qint64 fileOffset = -1;
    };
    struct Slab {
        char *addr = nullptr;
        qint64 bytes = 0;
        qint64 top = 0; // bytes of it handed out at least once
    };

    bool admit(qint64 bytes, QString &notice);
    void writerLoop();
    bool writeRun(char *addr, qint64 bytes, qint64 offset, QString &problem);
    static constexpr qint64 BatchBytes = qint64(1) << 20;
    qint64 takeFile(qint64 bytes, QString &problem);
    // The file system's free bytes and the part of them kept for the system.
    bool diskSpace(qint64 &avail, qint64 &keep) const;
    bool roomToGrow(qint64 bytes, QString &problem) const;
    void forget(char *addr, qint64 bytes, std::unique_lock<std::mutex> &lock);
    void report(const QString &refused, const QString &notice);

    Config m_config;
    int m_fd = -1;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;    // the writer: work or stop
    std::condition_variable m_written; // owners: a seal was written
    std::thread m_writer;
    bool m_stop = false;
    bool m_flush = false; // write what is queued without waiting for a batch

    qint64 m_memoryBytes = 0; // anonymous, mapped for owners
    qint64 m_fileBytes = 0;   // sealed
    qint64 m_fileSize = 0;    // reserved on disk
    qint64 m_fileTop = 0;     // below it, handed out at least once
    std::map<qint64, std::vector<qint64>> m_freeFile; // size -> offsets, punched out
    std::map<char *, Sealing> m_seals;                // by address
    std::deque<char *> m_queue;
    qint64 m_queuedBytes = 0;
    bool m_refusing = false;     // Refused was emitted and no space came back since
    qint64 m_refusedMemory = 0;  // memory held when it was
    bool m_fallbackSaid = false; // Unusable was emitted
    QString m_problem;

    // Allocate's own address space, handed out in slabs.
    char *m_base = nullptr;
    qint64 m_reserved = 0;
    qint64 m_top = 0;
    std::vector<Slab> m_slabs;                         // in address order
    std::map<qint64, std::vector<char *>> m_freePages; // size -> released pieces
};
