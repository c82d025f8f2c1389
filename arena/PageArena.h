#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

// Memory for histories that outgrow RAM. The first bytes handed out (the
// memory budget, 64 MB by default) are ordinary anonymous memory, so short
// runs never touch the disk; everything after that is carved out of one file
// that is created unlinked in the user's cache folder and mapped shared. The
// kernel can write such pages back and drop them under memory pressure, so a
// long history never drives the process into an out-of-memory kill, and
// nothing is left on disk however the process ends.
//
// The file grows in chunks reserved on disk with posix_fallocate before any
// page of them is mapped, so a write to a mapped page can never fault for
// want of space. Growth stops while the file system would keep less than
// min(1 GB, 5 % of its size) free. Space given back is punched out of the
// file at once and reserved again before it is reused.
//
// Memory comes out in extents of whole 4 KiB pages, either at an address the
// arena picks (Allocate) or mapped at a caller's fixed address inside the
// caller's own reservation (ArenaRegion, for blocks that grow in place).
// Allocation is rare (a page of thousands of points at a time), so one mutex
// guards the arena and loaders on worker threads may allocate too.
class PageArena : public QObject {
    Q_OBJECT
public:
    struct Config {
        // Folder of the backing file; empty: ordinary memory only.
        QString dir;
        qint64 memoryBudget = qint64(64) << 20;
        qint64 chunkSize = qint64(64) << 20;
        // Allocate carves its pieces out of slabs of this size, so a long
        // history is a few thousand mappings, not one per piece.
        qint64 slabSize = qint64(8) << 20;
        // Growth stops while the file system would have less than
        // min(keepFreeBytes, keepFreePercent % of its size) free.
        qint64 keepFreeBytes = qint64(1) << 30;
        int keepFreePercent = 5;
    };
    static constexpr qint64 PageBytes = 4096;

    // Memory or file space behind one mapping: fileOffset < 0 is anonymous memory.
    struct Extent {
        qint64 fileOffset = -1;
        qint64 bytes = 0;
    };

    explicit PageArena(Config config);
    ~PageArena() override;
    PageArena(const PageArena &) = delete;
    PageArena &operator=(const PageArena &) = delete;

    // The process's arena, backed in QStandardPaths::CacheLocation (created 0700).
    static PageArena &Default();

    // `bytes` (rounded up to whole pages) of zero-filled memory, page aligned,
    // or nullptr when neither the budget nor the disk has room.
    void *Allocate(qint64 bytes);
    // Gives back what Allocate returned, with the same size.
    void Release(void *p, qint64 bytes);

    // Maps `bytes` (whole pages) at addr, which must lie in a PROT_NONE
    // reservation of the caller's; false when there is no room.
    bool MapAt(void *addr, qint64 bytes, Extent &extent);
    // Gives the extent mapped at addr back and leaves addr reserved (PROT_NONE).
    void UnmapAt(void *addr, const Extent &extent);

    // The backing file's folder as configured, and whether the file is in use
    // (false: the folder could not be used; see Problem()).
    QString Dir() const { return m_config.dir; }
    bool HasFile() const { return m_fd >= 0; }
    // Why the arena last refused to grow, or why it has no file; empty when fine.
    QString Problem() const;
    // Anonymous and file bytes mapped now (slabs and regions), and the bytes
    // of Allocate's pieces in use.
    qint64 MemoryBytes() const;
    qint64 FileBytes() const;
    qint64 PiecesInUse() const;
    // The backing file's size on disk (its allocated blocks).
    qint64 DiskBytes() const;
    // About how many bytes it can still hand out: what is left of the memory
    // budget, the file's reserved but unused part, and what the file may
    // still grow before the kept reserve. -1 without a file (ordinary memory,
    // bounded only by the system's).
    qint64 Room() const;

    // Faults mapped pages in ahead of their first write, in one call. Their
    // disk space is reserved, so no disk is read; a piece of Allocate comes
    // faulted in. Kept to a few hundred KB at a time, it never stalls.
    static void Prefault(void *addr, qint64 bytes);

    static qint64 RoundUp(qint64 bytes) { return (bytes + PageBytes - 1) / PageBytes * PageBytes; }

signals:
    // Emitted once each time the arena starts refusing memory (a full disk or
    // the kept reserve reached), from the thread that asked: the folder and
    // the reason. Connect it queued to show it.
    void Refused(const QString &message);
    // Emitted once, the first time the budget is passed without a usable
    // folder: the history goes on in ordinary memory.
    void Unusable(const QString &message);

private:
    bool mapAt(void *addr, qint64 bytes, Extent &extent, bool report);
    std::optional<Extent> take(qint64 bytes, QString &problem, QString &notice);
    void give(const Extent &extent);
    bool growFile(qint64 bytes, QString &problem);
    bool roomToGrow(qint64 bytes, QString &problem) const;

    Config m_config;
    int m_fd = -1;
    mutable std::mutex m_mutex;
    qint64 m_memoryBytes = 0;
    qint64 m_fileBytes = 0;
    qint64 m_fileSize = 0;  // reserved and usable, in whole chunks
    qint64 m_fileTop = 0;   // extents below it have been handed out at least once
    std::map<qint64, std::vector<qint64>> m_freeFile; // size -> offsets, punched out
    bool m_refusing = false;     // Refused was emitted and no space came back since
    bool m_fallbackSaid = false; // Unusable was emitted
    QString m_problem;

    // Allocate's own address space, handed out in slabs.
    struct Slab {
        char *addr = nullptr;
        Extent extent;
        qint64 top = 0; // bytes of it handed out at least once
    };
    const Slab &slabOf(const char *addr) const;
    char *m_base = nullptr;
    qint64 m_reserved = 0;
    qint64 m_top = 0;
    std::vector<Slab> m_slabs;                         // in address order
    std::map<qint64, std::vector<char *>> m_freePages; // size -> released pieces
    qint64 m_pagesInUse = 0;
};
