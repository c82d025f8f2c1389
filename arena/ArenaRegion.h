#pragma once

#include "PageArena.h"

#include <QtGlobal>

// One block of memory from the arena that grows in place: it reserves a large
// range of addresses up front and maps the arena's memory into it as it
// grows, so its address never changes and growing never copies what it holds.
// As it fills, the whole steps below the written end are sealed (moved to the
// arena's file); a write below that end must say so first (WillWrite).
class ArenaRegion {
public:
    explicit ArenaRegion(PageArena &arena = PageArena::Default());
    ~ArenaRegion();
    ArenaRegion(const ArenaRegion &) = delete;
    ArenaRegion &operator=(const ArenaRegion &) = delete;

    char *Data() const { return m_base; }
    qint64 Capacity() const { return m_capacity; }

    // Makes at least `bytes` usable, keeping what is held; false (nothing
    // changed) when the arena refuses.
    bool Reserve(qint64 bytes);
    // The bytes below `end` are written and will stay: whole steps below it
    // are sealed.
    void Written(qint64 end);
    // Bytes from `pos` on are about to be changed: no seal of them may be in
    // flight while they are.
    void WillWrite(qint64 pos);
    // Gives every byte back; the addresses stay reserved for the next growth.
    void Release();

private:
    static constexpr qint64 MaxStep = qint64(32) << 20;
    static constexpr qint64 SealStep = qint64(4) << 20;

    PageArena *m_arena;
    char *m_base = nullptr;
    qint64 m_reserved = 0;
    qint64 m_capacity = 0;
    qint64 m_sealed = 0; // whole steps below it have been sealed
};
