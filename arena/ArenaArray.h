#pragma once

#include "PageArena.h"

#include <type_traits>
#include <utility>

// An array of n trivially copyable values in the page arena, owned like a
// unique_ptr<T[]>. Empty (false) when the arena had no room for it. Once it
// is sealed it may be read but no longer written.
template <typename T>
class ArenaArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    ArenaArray() = default;
    ArenaArray(qsizetype n, PageArena &arena)
        : m_arena(&arena), m_bytes(qint64(n) * qint64(sizeof(T)))
    {
        m_data = static_cast<T *>(arena.Allocate(m_bytes));
    }
    ~ArenaArray() { reset(); }
    ArenaArray(ArenaArray &&o) noexcept { swap(o); }
    ArenaArray &operator=(ArenaArray &&o) noexcept
    {
        ArenaArray(std::move(o)).swap(*this);
        return *this;
    }

    explicit operator bool() const { return m_data != nullptr; }
    T *get() const { return m_data; }
    T &operator[](qsizetype i) const { return m_data[i]; }

    void Seal() const
    {
        if (m_data)
            m_arena->Seal(m_data, m_bytes);
    }
    void reset()
    {
        if (m_data)
            m_arena->Release(m_data, m_bytes);
        m_data = nullptr;
    }

private:
    void swap(ArenaArray &o) noexcept
    {
        std::swap(m_arena, o.m_arena);
        std::swap(m_data, o.m_data);
        std::swap(m_bytes, o.m_bytes);
    }

    PageArena *m_arena = nullptr;
    T *m_data = nullptr;
    qint64 m_bytes = 0;
};
