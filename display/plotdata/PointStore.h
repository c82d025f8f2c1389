#pragma once

#include "ArenaArray.h"
#include "PlotPoint.h"
#include "PointStats.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

// The y range of a stretch of points; empty when lo > hi.
struct YRange {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    bool Empty() const { return lo > hi; }
    void Add(double y)
    {
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    void Add(const YRange &r)
    {
        lo = std::min(lo, r.lo);
        hi = std::max(hi, r.hi);
    }
};

// A stretch of consecutive non-null points whose x strictly increases: the
// unit the renderer draws as one curve. Indices are inclusive.
struct PointPiece {
    qsizetype first = 0;
    qsizetype last = 0;
};

// One channel's points in append order, stored compactly.
//
// Points go into pages. A live page holds points whose x is a whole number
// advancing by one from the page's first x and whose y is exactly a float: it
// keeps only the floats (4 bytes a point). Any other point goes into a general
// page (x and y as doubles plus a null bit). Each page keeps the y range of
// every block of 64 and of 4096 points, so a column of the screen that covers
// thousands of points is answered from a few block entries.
//
// Every block of Block2 points also keeps its PointStats once the next block
// has begun, and every StatsGroup such blocks one merged PointStats, so the
// statistics of any x range come from those entries plus the points of the
// few blocks that the range only partly covers.
//
// Where x does not increase (a store file whose x falls back or repeats), a
// new piece starts, so every piece can be searched by x.
class PointStore {
    struct Page;

public:
    static constexpr qsizetype LivePageSize = 65536;
    static constexpr qsizetype GeneralPageSize = 4096;
    static constexpr qsizetype Block1 = 64;
    static constexpr qsizetype Block2 = 4096;
    static constexpr qsizetype StatsGroup = 16;

    // The pages and their fine block index come from the page arena; the
    // coarse index stays in ordinary memory.
    explicit PointStore(PageArena &arena = PageArena::Default()) : m_arena(&arena) {}
    PointStore(const PointStore &) = delete;
    PointStore &operator=(const PointStore &) = delete;

    qsizetype Count() const { return m_count; }
    PageArena &Arena() const { return *m_arena; }
    PlotPoint Point(qsizetype i) const; // 0 <= i < Count()
    double X(qsizetype i) const;

    // False, the point not taken, when the arena has no room for a new page.
    bool Append(double x, double y)
    {
        // The hot path, inline: the next x of the open live page, inside a
        // block of Block2 already begun (the whole x and the exact float
        // follow from x0 + j). Anything else goes the general way.
        if (Page *p = m_hot) {
            const qsizetype j = p->count;
            if ((j & (Block2 - 1)) != 0 && j < p->capacity && x == p->x0 + double(j)
                && double(float(y)) == y && std::fabs(x) < 4503599627370496.0 && !(x == 0 && std::signbit(x))) {
                appendLive(*p, j, x, float(y));
                return true;
            }
        }
        return appendPoint(x, y);
    }
    void MarkLastNull();
    void Clear();

    // Pieces of the points, in list order.
    const std::vector<PointPiece> &Pieces() const { return m_pieces; }

    // Within piece [first, last], the first index whose x >= v (last + 1 if none).
    qsizetype LowerBound(qsizetype first, qsizetype last, double v) const;
    // y range of the non-null points with index in [a, b).
    YRange Range(qsizetype a, qsizetype b) const;
    // The block boundary of i's page nearest to i, for blocks of n points
    // (Block1 or Block2): ranges that start and end there are read from the
    // block index alone.
    qsizetype NearestBlockStart(qsizetype i, qsizetype n) const;

    // Statistics of the non-null, finite points whose x lies in [xa, xb],
    // whatever their order; last is the y of the latest of them.
    PointStats Stats(double xa, double xb) const;
    // Copies the y of points [a, b) to out, page by page.
    void CopyY(qsizetype a, qsizetype b, float *out) const;
    // Reads points one after another from an index on, page by page. Valid
    // while the store does not change; Seek again after it did.
    class Walker {
    public:
        void Seek(const PointStore &store, qsizetype i)
        {
            m_store = &store;
            m_page = store.pageOf(i);
            m_j = i - store.m_heads[std::size_t(m_page)].first;
            m_p = store.m_pages[std::size_t(m_page)].get();
        }
        // The next point's x and y (a null point has the y it was appended with).
        void Next(double &x, double &y)
        {
            while (m_j == m_p->count) {
                m_p = m_store->m_pages[std::size_t(++m_page)].get();
                m_j = 0;
            }
            x = m_p->X(m_j);
            y = m_p->Y(m_j);
            ++m_j;
        }

    private:
        const PointStore *m_store = nullptr;
        const Page *m_p = nullptr;
        qsizetype m_page = 0;
        qsizetype m_j = 0;
    };

    // The first Count() points as they are at Freeze(), for reading on
    // another thread while points are appended after them: pages never move,
    // and what a page holds before its end is not written again, unless the
    // store is cleared or its last point is marked null (the owner stops the
    // reader first).
    class Prefix {
    public:
        qsizetype Count() const { return m_count; }
        // take(x, y, null) for each point in order, a page at a time; stops
        // early, returning false, when between pages stop() says so.
        template <class Take, class Stop>
        bool Read(Take &&take, Stop &&stop) const;

    private:
        friend class PointStore;
        std::vector<std::pair<const Page *, qsizetype>> m_pages;
        qsizetype m_count = 0;
    };
    Prefix Freeze() const;

    // Heap bytes held for the points and their indexes.
    qint64 BytesHeld() const;

private:
    struct Page {
        bool live = true;
        qsizetype count = 0;
        qsizetype capacity = 0;
        double x0 = 0;                        // live: x of the first point
        ArenaArray<float> fy;                 // live
        ArenaArray<double> dx, dy;            // general
        std::unique_ptr<quint64[]> nulls;     // general, one bit a point
        ArenaArray<float> lo1, hi1;           // per Block1 points

        double X(qsizetype j) const { return live ? x0 + double(j) : dx[j]; }
        double Y(qsizetype j) const { return live ? double(fy[j]) : dy[j]; }
        bool Null(qsizetype j) const { return !live && (nulls[j >> 6] >> (j & 63) & 1); }
        // lo2, hi2: the page's own entries of the store's Block2 index.
        void IndexPoint(qsizetype j, double y, float *lo2, float *hi2);
        void ReindexBlock(qsizetype j, float *lo2, float *hi2);
        YRange Range(qsizetype a, qsizetype b, const float *lo2, const float *hi2) const;
    };
    // What finding points by index or x and a zoomed-out view read of a page,
    // side by side for all pages: such a view then walks these and the
    // Block2 index, never the pages themselves, however long the history.
    // live and x0 repeat the page's own, which never change.
    struct PageHead {
        qsizetype first = 0;  // channel index of the page's first point
        double x0 = 0;        // live: x of the first point
        qsizetype block2 = 0; // its first entry in the Block2 index
        bool live = true;
        bool sealed = false;  // its arena memory is read-only: no point is added
        YRange whole;         // of all its points, once sealed
    };
    // The points of page `page` from `start` on, at most Block2 of them.
    struct StatsBlock {
        qsizetype page = 0;
        qsizetype start = 0;
        PointStats stats; // set once the block is closed
    };

    static bool fitsLive(double x, double y)
    {
        // x0 + j must stay exact: whole numbers well inside 2^53 (tested by
        // a cast: libm's floor would cost a call for every point).
        return double(float(y)) == y && std::fabs(x) < 4503599627370496.0 && x == double(qint64(x))
            && !(x == 0 && std::signbit(x));
    }
    PointStats blockStats(const StatsBlock &b, double xa, double xb) const;
    void openBlock(qsizetype page, qsizetype start);
    void dropLastBlock();
    // nullptr when the arena has no room; newPage also appends it.
    std::unique_ptr<Page> makePage(bool live, double x) const;
    Page *newPage(bool live, double x);
    // Appends a page whose first point has channel index first; the page
    // before it takes no more points, so its arena memory is sealed (moved to
    // the arena's file).
    Page *pushPage(std::unique_ptr<Page> page, qsizetype first);
    qsizetype pageOf(qsizetype i) const;
    qsizetype pageEnd(qsizetype k) const; // one past page k's last index
    // x of index i of page k, from its head where the page is live.
    double xOf(qsizetype k, qsizetype i) const;
    // The Block2 index of the last page, for changing it.
    float *lastLo2() { return m_lo2.data() + m_heads.back().block2; }
    float *lastHi2() { return m_hi2.data() + m_heads.back().block2; }
    void startPiece(qsizetype i);
    bool appendPoint(double x, double y);
    // Point j of the hot page, inside a begun block of Block2. The block
    // index takes a block of Block1 points once it is complete (see
    // finishBlock1), not point by point.
    void appendLive(Page &p, qsizetype j, double x, float f)
    {
        p.fy[j] = f;
        // A value beyond the float range is held but not drawn.
        const bool drawn = std::isfinite(f);
        p.count = j + 1;
        if ((p.count & (Block1 - 1)) == 0)
            finishBlock1(p, j >> 6);
        counted(x, drawn, m_lastDrawn && x > m_lastX);
    }
    // The point just stored: its piece (continues: it may extend the last
    // one) and the count.
    void counted(double x, bool drawn, bool continues)
    {
        if (drawn && continues)
            m_pieces.back().last = m_count;
        else if (drawn)
            startPiece(m_count);
        ++m_count;
        m_lastX = x;
        m_lastDrawn = drawn;
    }
    // Finds the hot page again after the pages or the Block2 index changed.
    void refreshHot();
    // The hot page's block b1 of Block1 points, filled without its index:
    // its range, and its share of its Block2 entry. Until then the hot
    // page's last, partial block is in neither (Range reads its points).
    void finishBlock1(Page &p, qsizetype b1);
    // The hot page's partial last block into the index, before the page
    // leaves the hot place.
    void finishHotTail();

    PageArena *m_arena;
    // The last page when it is live and open, and its Block2 entries; else null.
    Page *m_hot = nullptr;
    float *m_hotLo2 = nullptr;
    float *m_hotHi2 = nullptr;
    std::vector<std::unique_ptr<Page>> m_pages;
    std::vector<PageHead> m_heads; // one a page
    // The y range of every Block2 points of every page, a page's entries
    // from its block2 on.
    std::vector<float> m_lo2, m_hi2;
    std::vector<PointPiece> m_pieces;
    // Every block but the last is closed; m_groups merges each run of
    // StatsGroup closed blocks.
    std::vector<StatsBlock> m_blocks;
    std::vector<PointStats> m_groups;
    qsizetype m_count = 0;
    double m_lastX = 0;
    bool m_lastDrawn = false; // the last point is in a piece the next one may continue
};

template <class Take, class Stop>
bool PointStore::Prefix::Read(Take &&take, Stop &&stop) const
{
    for (const auto &[page, count] : m_pages) {
        if (stop())
            return false;
        for (qsizetype j = 0; j < count; ++j)
            take(page->X(j), page->Y(j), page->Null(j));
    }
    return true;
}
