#include "ArenaRegion.h"

#include <algorithm>
#include <new>
#include <sys/mman.h>

namespace {

// Addresses reserved for one region (256 GiB): they cost nothing until used.
constexpr qint64 RegionReservation = qint64(1) << 38;

} // namespace

ArenaRegion::ArenaRegion(PageArena &arena)
    : m_arena(&arena)
{
    void *base = ::mmap(nullptr, size_t(RegionReservation), PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        throw std::bad_alloc();
    m_base = static_cast<char *>(base);
    m_reserved = RegionReservation;
}

ArenaRegion::~ArenaRegion()
{
    Release();
    ::munmap(m_base, size_t(m_reserved));
}

bool ArenaRegion::Reserve(qint64 bytes)
{
    if (bytes <= m_faulted)
        return true;
    if (bytes <= m_capacity) {
        const qint64 to = std::min(m_capacity, PageArena::RoundUp(bytes + PrefaultStep));
        PageArena::Prefault(m_base + m_faulted, to - m_faulted);
        m_faulted = to;
        return true;
    }
    if (bytes > m_reserved)
        return false;
    // Grow by half again (at most MaxStep), so a large block is a thousand
    // mappings or so and a small one stays small.
    const qint64 step = std::clamp(m_capacity / 2, PageArena::PageBytes * 16, MaxStep);
    qint64 want = PageArena::RoundUp(std::max(bytes, m_capacity + step));
    want = std::min(want, m_reserved);
    PageArena::Extent e;
    if (!m_arena->MapAt(m_base + m_capacity, want - m_capacity, e))
        return false;
    m_extents.push_back(e);
    m_capacity += e.bytes;
    return Reserve(bytes);
}

void ArenaRegion::Release()
{
    qint64 at = 0;
    for (const PageArena::Extent &e : m_extents) {
        m_arena->UnmapAt(m_base + at, e);
        at += e.bytes;
    }
    m_extents.clear();
    m_capacity = m_faulted = 0;
}
