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

    // Makes at least `bytes` usable, keeping what is held; false (nothing
    // changed) when the arena has no room.
    bool Reserve(qint64 bytes);
    // Gives every byte back; the addresses stay reserved for the next growth.
    void Release();

private:
    // Each step is mapped and faulted in at once (see PageArena::MapAt), so it
    // stays small enough not to stall the thread that grows.
    static constexpr qint64 MaxStep = qint64(32) << 20;

    PageArena *m_arena;
    char *m_base = nullptr;
    qint64 m_reserved = 0;
    qint64 m_capacity = 0;
    std::vector<PageArena::Extent> m_extents; // in address order from m_base
};
