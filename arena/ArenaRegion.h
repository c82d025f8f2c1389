#pragma once

#include "PageArena.h"

#include <vector>

// One block of memory from the arena that grows in place: it reserves a large
// range of addresses up front and maps the arena's memory into it as it
// grows, so its address never changes and growing never copies what it holds.
class ArenaRegion {
public:
    explicit ArenaRegion(PageArena &arena = PageArena::Default());
    ~ArenaRegion();
    ArenaRegion(const ArenaRegion &) = delete;
    ArenaRegion &operator=(const ArenaRegion &) = delete;

    char *Data() const { return m_base; }
    qint64 Capacity() const { return m_capacity; }

    // Makes at least `bytes` usable, keeping what is held, and faults the
    // pages up to them in ahead, a little at a time; false (nothing changed)
    // when the arena has no room.
    bool Reserve(qint64 bytes);
    // Gives every byte back; the addresses stay reserved for the next growth.
    void Release();

private:
    static constexpr qint64 MaxStep = qint64(32) << 20;
    static constexpr qint64 PrefaultStep = qint64(256) << 10;

    PageArena *m_arena;
    char *m_base = nullptr;
    qint64 m_reserved = 0;
    qint64 m_capacity = 0;
    qint64 m_faulted = 0; // pages below it have been faulted in
    std::vector<PageArena::Extent> m_extents; // in address order from m_base
};
