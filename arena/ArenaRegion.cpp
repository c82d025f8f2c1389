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
    m_reserved = RegionReservation;
    m_base = PageArena::ReserveAddresses(m_reserved);
    if (!m_base)
        throw std::bad_alloc();
}

ArenaRegion::~ArenaRegion()
{
    Release();
    ::munmap(m_base, size_t(m_reserved));
}

bool ArenaRegion::Reserve(qint64 bytes)
{
    if (bytes <= m_capacity)
        return true;
    if (bytes > m_reserved)
        return false;
    // Grow by half again (at most MaxStep), so a small block stays small.
    const qint64 step = std::clamp(m_capacity / 2, PageArena::PageBytes * 16, MaxStep);
    const qint64 want = std::min(PageArena::RoundUp(std::max(bytes, m_capacity + step)), m_reserved);
    if (!m_arena->MapAt(m_base + m_capacity, want - m_capacity))
        return false;
    m_capacity = want;
    return true;
}

void ArenaRegion::Written(qint64 end)
{
    // One step at a time, so each seal is one unit the arena can drop or keep.
    for (; m_sealed + SealStep <= end; m_sealed += SealStep)
        m_arena->Seal(m_base + m_sealed, SealStep);
}

void ArenaRegion::WillWrite(qint64 pos)
{
    if (pos >= m_sealed)
        return;
    // Seals still waiting are dropped (that memory stays), one being written
    // is waited for; sealed pages take writes in place.
    const qint64 from = pos / SealStep * SealStep;
    m_arena->UnsealPending(m_base + from, m_sealed - from);
    m_sealed = from;
}

void ArenaRegion::Release()
{
    if (m_capacity > 0)
        m_arena->UnmapAt(m_base, m_capacity);
    m_capacity = m_sealed = 0;
}
