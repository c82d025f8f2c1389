/*
 * Holds a growing series of points in pages and answers searches and y ranges without visiting
 * every point. A live page stores one float per point and derives x from its start, while a
 * general page stores both doubles and null bits; both carry y bounds for blocks of 64 and 4096
 * points. Appending also records pieces, the index runs of drawable points with rising x. When x
 * steps back, suitable live pages are folded into one table of y bounds per x, and their points
 * leave the pieces. Points are then reached by index, folded history by x.
 */
#include "PointStore.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Stamps for folded histories, unique within the process.
quint64 nextFoldStamp()
{
    // The increment comes first, so stamps start at 1 and the 0 set by Clear() never equals one.
    static std::atomic<quint64> last{0};
    return ++last;
}

// A low bound of +infinity with a high bound of -infinity stands for an empty block: min and max
// with real values simply replace them.
constexpr float FInf = std::numeric_limits<float>::infinity();

// Float bounds that enclose a double, so a block's range never hides a value.
float floatBelow(double y)
{
    // The conversion may round up. For 0.1 the float is about 0.1000000015, so one step down gives
    // about 0.099999994, which is below the double.
    float f = float(y);
    if (double(f) > y)
        f = std::nextafter(f, -FInf);
    return f;
}

float floatAbove(double y)
{
    float f = float(y);
    if (double(f) < y)
        f = std::nextafter(f, FInf);
    return f;
}

// y range over [a, b) of a three-level table: leaves, blocks of 64 leaves,
// blocks of 4096 leaves. leaf(j, range) adds leaf j.
template <typename Leaf>
YRange rangeOf(qsizetype a, qsizetype b, Leaf leaf, const float *lo1, const float *hi1,
               const float *lo2, const float *hi2)
{
    // A block's bounds are used only when the whole block lies in [a, b). For 60 to 8300 this
    // takes leaves 60 to 63, 63 small blocks up to 4096, one large block up to 8192, one small
    // block up to 8256 and the last 44 leaves.
    YRange r;
    auto block1 = [&](qsizetype j) {
        r.Add(YRange{lo1[j >> 6], hi1[j >> 6]});
    };
    while (a < b && (a & 63))
        leaf(a++, r);
    while (a + 64 <= b && (a & 4095)) {
        block1(a);
        a += 64;
    }
    while (a + 4096 <= b) {
        r.Add(YRange{lo2[a >> 12], hi2[a >> 12]});
        a += 4096;
    }
    while (a + 64 <= b) {
        block1(a);
        a += 64;
    }
    while (a < b)
        leaf(a++, r);
    return r;
}

} // namespace

bool PointStore::fitsLive(double x, double y)
{
    // A live page can only give back what it can rebuild exactly: y must survive the trip through
    // float (0.5 does, 0.1 does not, nor does NaN) and x must be a whole number. Negative zero is
    // refused because adding the index to the page's start would lose its sign.
    return double(float(y)) == y && x == std::floor(x) && std::fabs(x) < 2147483648.0
        && !(x == 0 && std::signbit(x));
}

void PointStore::Page::IndexPoint(qsizetype j, double y)
{
    // A value beyond the double range (or not a number) is held but not drawn.
    const bool drawn = std::isfinite(y);
    // An undrawable value contributes the empty range, so it leaves the block's bounds alone. Live
    // values are exact floats and need no widening.
    const float lo = !drawn ? FInf : live ? float(y) : floatBelow(y);
    const float hi = !drawn ? -FInf : live ? float(y) : floatAbove(y);
    const qsizetype b1 = j >> 6, b2 = j >> 12;
    // The first point of a block assigns its bounds instead of combining them, since the
    // 4096-point tables are allocated without initial values and a slot may also be reused after a
    // point was taken back.
    if ((j & 63) == 0) {
        lo1[b1] = lo;
        hi1[b1] = hi;
    } else {
        lo1[b1] = std::min(lo1[b1], lo);
        hi1[b1] = std::max(hi1[b1], hi);
    }
    if ((j & 4095) == 0) {
        lo2[b2] = lo;
        hi2[b2] = hi;
    } else {
        lo2[b2] = std::min(lo2[b2], lo);
        hi2[b2] = std::max(hi2[b2], hi);
    }
}

void PointStore::Page::ReindexBlock(qsizetype j)
{
    // Bounds cannot be narrowed by taking one value out, so both levels are rebuilt: the small
    // block from its points, then the large one from its small blocks. For j = 5000 these are
    // points 4992 to 5055 and small blocks 64 to 127, each cut off at what the page holds.
    const qsizetype b1 = j >> 6, b2 = j >> 12;
    float lo = FInf, hi = -FInf;
    for (qsizetype i = b1 << 6; i < std::min(count, (b1 + 1) << 6); ++i) {
        if (Null(i) || !std::isfinite(Y(i)))
            continue;
        lo = std::min(lo, live ? fy[i] : floatBelow(dy[i]));
        hi = std::max(hi, live ? fy[i] : floatAbove(dy[i]));
    }
    lo1[b1] = lo;
    hi1[b1] = hi;
    lo = FInf;
    hi = -FInf;
    for (qsizetype k = b2 << 6; k < std::min((count + 63) >> 6, (b2 + 1) << 6); ++k) {
        lo = std::min(lo, lo1[k]);
        hi = std::max(hi, hi1[k]);
    }
    lo2[b2] = lo;
    hi2[b2] = hi;
}

YRange PointStore::Page::Range(qsizetype a, qsizetype b) const
{
    if (live)
        return rangeOf(
            a, b, [this](qsizetype j, YRange &r) { r.Add(double(fy[j])); }, lo1.get(), hi1.get(),
            lo2.get(), hi2.get());
    // A null point keeps its value in dy, so single leaves must test for it again; the block
    // bounds have already left it out.
    return rangeOf(
        a, b,
        [this](qsizetype j, YRange &r) {
            if (!Null(j) && std::isfinite(dy[j]))
                r.Add(dy[j]);
        },
        lo1.get(), hi1.get(), lo2.get(), hi2.get());
}

PointStore::Page *PointStore::newPage(bool live, double x)
{
    std::unique_ptr<Page> p = makePage(live, x);
    return p ? pushPage(std::move(p)) : nullptr;
}

PointStore::Page *PointStore::pushPage(std::unique_ptr<Page> page)
{
    // Only the last page may grow, so its predecessor is sealed here. It stays sealed even if it
    // becomes last again, which is why callers test the flag before writing.
    if (!m_pages.empty() && !m_pages.back()->sealed) {
        Page &last = *m_pages.back();
        last.sealed = true;
        last.fy.Seal();
        last.dx.Seal();
        last.dy.Seal();
        last.lo1.Seal();
        last.hi1.Seal();
    }
    m_pages.push_back(std::move(page));
    return m_pages.back().get();
}

std::unique_ptr<PointStore::Page> PointStore::makePage(bool live, double x) const
{
    // A failed allocation returns null, and the arrays obtained so far go with the page. The page
    // list is not touched until pushPage().
    auto p = std::make_unique<Page>();
    p->live = live;
    p->first = m_count;
    p->capacity = live ? LivePageSize : GeneralPageSize;
    p->x0 = x;
    if (live) {
        p->fy = ArenaArray<float>(p->capacity, *m_arena);
        if (!p->fy)
            return nullptr;
    } else {
        p->dx = ArenaArray<double>(p->capacity, *m_arena);
        p->dy = ArenaArray<double>(p->capacity, *m_arena);
        if (!p->dx || !p->dy)
            return nullptr;
        // make_unique clears the words, so no point starts out null.
        p->nulls = std::make_unique<quint64[]>(p->capacity / 64);
    }
    p->lo1 = ArenaArray<float>(p->capacity / Block1, *m_arena);
    p->hi1 = ArenaArray<float>(p->capacity / Block1, *m_arena);
    if (!p->lo1 || !p->hi1)
        return nullptr;
    // Rounds up so that a page shorter than a large block still has an entry for it.
    const qsizetype n2 = (p->capacity + Block2 - 1) / Block2;
    p->lo2 = std::make_unique_for_overwrite<float[]>(n2);
    p->hi2 = std::make_unique_for_overwrite<float[]>(n2);
    return p;
}

void PointStore::startPiece(qsizetype i)
{
    // A piece of one point draws nothing; let the next piece take its slot.
    if (!m_pieces.empty() && m_pieces.back().first == m_pieces.back().last)
        m_pieces.back() = PointPiece{i, i};
    else
        m_pieces.push_back(PointPiece{i, i});
}

bool PointStore::Append(double x, double y)
{
    // Folding comes before the new point is stored, so that point begins the next pass and stays
    // out of the fold.
    if (m_count > 0 && x < m_lastX)
        foldLivePages();
    // Equal x values do not continue a piece. After a step back this is false, which matters
    // because folding may have emptied m_pieces, whose last entry is used below.
    const bool continues = m_lastDrawn && x > m_lastX;
    const bool live = fitsLive(x, y);

    Page *p = m_pages.empty() ? nullptr : m_pages.back().get();
    // A live page takes only the exact next x: starting at 100 with three points, it accepts 103
    // and nothing else. A folded page is closed, since a point added later would be missing from
    // the fold.
    if (p && p->live && live && p->count < p->capacity && x == p->x0 + double(p->count) && !p->folded && !p->sealed) {
        // the hot path: one float and the block bounds
    } else if (p && !p->live && !p->sealed && p->count < p->capacity) {
        // a general page is filled up before the next page is chosen, so
        // points that alternate between the two kinds cost no page each
    } else if (!(p = newPage(live, x))) {
        // The count, last x and pieces are still as they were for this point, so a failed append
        // leaves no trace of it.
        return false;
    }
    const qsizetype j = p->count;
    if (p->live) {
        p->fy[j] = float(y);
    } else {
        p->dx[j] = x;
        p->dy[j] = y;
    }
    p->IndexPoint(j, y);
    ++p->count;

    // A point that cannot be drawn splits the trace like a null point.
    const bool drawn = std::isfinite(y);
    if (drawn && continues)
        m_pieces.back().last = m_count;
    else if (drawn)
        startPiece(m_count);
    ++m_count;
    m_lastX = x;
    m_lastDrawn = drawn;
    return true;
}

void PointStore::MarkLastNull()
{
    if (m_count == 0)
        return;
    Page *p = m_pages.back().get();
    if (p->Null(p->count - 1))
        return;
    if (p->live) {
        // A live page has no null bits: move the point to a general page.
        const qsizetype j = p->count - 1;
        const double x = p->X(j), y = p->Y(j);
        Page *prev = m_pages.size() >= 2 ? m_pages[m_pages.size() - 2].get() : nullptr;
        // The preceding general page can take the point only if the live page holds nothing else;
        // otherwise the indices would no longer run in page order.
        const bool reuse = p->count == 1 && prev && !prev->live && !prev->sealed && prev->count < prev->capacity;
        std::unique_ptr<Page> fresh;
        // The new page is obtained before the point is removed, so running out of room cannot lose
        // it.
        if (!reuse && !(fresh = makePage(false, x)))
            return; // no room for a general page: the point stays as it is
        --p->count;
        if (p->count == 0)
            m_pages.pop_back();
        else
            p->ReindexBlock(j);
        Page *g = prev;
        if (fresh) {
            fresh->first = m_count;
            g = pushPage(std::move(fresh));
        }
        // The point is still included in m_count, so an empty page must start one lower than
        // makePage() and the line above set it.
        g->first = g->count == 0 ? m_count - 1 : g->first;
        g->dx[g->count] = x;
        g->dy[g->count] = y;
        ++g->count;
        p = g;
    }
    const qsizetype j = p->count - 1;
    p->nulls[j >> 6] |= quint64(1) << (j & 63);
    // This also sets up the bounds of a point just moved here, which never went through
    // IndexPoint().
    p->ReindexBlock(j);

    // The point was the end of the last piece. A piece made of it alone disappears; a longer one
    // ends one point earlier.
    if (m_lastDrawn) {
        PointPiece &last = m_pieces.back();
        if (last.first == last.last)
            m_pieces.pop_back();
        else
            --last.last;
    }
    m_lastDrawn = false;
}

void PointStore::Clear()
{
    // Swapping with an empty vector gives back the capacity, which clear() would keep.
    std::vector<std::unique_ptr<Page>>().swap(m_pages);
    std::vector<PointPiece>().swap(m_pieces);
    m_fold.reset();
    m_foldFrom = 0;
    m_foldStamp = 0;
    m_count = 0;
    m_lastX = 0;
    m_lastDrawn = false;
}

qsizetype PointStore::pageOf(qsizetype i) const
{
    // Finds the first page that starts after i and steps back one. With pages starting at 0, 100
    // and 250, index 100 gives page 1. The index must not be negative.
    auto it = std::upper_bound(m_pages.begin(), m_pages.end(), i,
                               [](qsizetype v, const std::unique_ptr<Page> &p) { return v < p->first; });
    return qsizetype(it - m_pages.begin()) - 1;
}

PlotPoint PointStore::Point(qsizetype i) const
{
    const Page &p = *m_pages[pageOf(i)];
    const qsizetype j = i - p.first;
    return PlotPoint{p.X(j), p.Y(j), p.Null(j)};
}

double PointStore::X(qsizetype i) const
{
    const Page &p = *m_pages[pageOf(i)];
    return p.X(i - p.first);
}

qsizetype PointStore::LowerBound(qsizetype first, qsizetype last, double v) const
{
    // Both ends are inclusive, and x must not fall between them, as within one piece. The page is
    // found first by its last x in the range, then the point inside it; last + 1 means that no x
    // reaches v.
    const qsizetype pf = pageOf(first), pl = pageOf(last);
    auto pageEnd = [&](const Page &p) { return std::min(last, p.first + p.count - 1); };
    qsizetype lo = pf, hi = pl + 1;
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        const Page &p = *m_pages[mid];
        if (p.X(pageEnd(p) - p.first) >= v)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo > pl)
        return last + 1;
    const Page &p = *m_pages[lo];
    const qsizetype a = std::max(first, p.first) - p.first;
    const qsizetype b = pageEnd(p) - p.first;
    qsizetype j;
    if (p.live) {
        // x rises by 1 per point, so the index is computed: a start of 100 and v = 102.5 give 3,
        // the point at x = 103. The limits are compared as doubles, so a far-off v is clamped
        // before the cast.
        const double d = std::ceil(v - p.x0);
        j = d <= double(a) ? a : d >= double(b) ? b : qsizetype(d);
    } else {
        j = qsizetype(std::lower_bound(p.dx.get() + a, p.dx.get() + b + 1, v) - p.dx.get());
    }
    return p.first + j;
}

qsizetype PointStore::NearestBlockStart(qsizetype i, qsizetype n) const
{
    if (i <= 0 || i >= m_count)
        return i;
    const Page &p = *m_pages[pageOf(i)];
    // Blocks count from the page's start, not from index 0. For a page starting at 1000, n = 64
    // and i = 1100, this gives 128 and so index 1128; past the last point it stops at the page's
    // end.
    const qsizetype j = (i - p.first + n / 2) / n * n;
    return p.first + std::min(j, p.count);
}

YRange PointStore::Range(qsizetype a, qsizetype b) const
{
    YRange r;
    if (a >= b)
        return r;
    // Only the first page needs a search; after that a always sits at the start of the next page.
    for (qsizetype k = pageOf(a); k < qsizetype(m_pages.size()) && a < b; ++k) {
        const Page &p = *m_pages[k];
        const qsizetype e = std::min(b, p.first + p.count);
        r.Add(p.Range(a - p.first, e - p.first));
        a = e;
    }
    return r;
}

void PointStore::foldLivePages()
{
    qsizetype firstFolded = -1;
    for (std::size_t k = m_foldFrom; k < m_pages.size(); ++k) {
        Page &p = *m_pages[k];
        // Pages that are general, start below 0 or run past the table are passed over and remain
        // in the pieces.
        if (!p.live || p.folded || p.count == 0 || p.x0 < 0 || p.x0 + double(p.count) > FoldSize)
            continue;
        if (!m_fold) {
            m_fold = std::make_unique<Fold>();
            auto table = [](qsizetype n) {
                auto t = std::make_unique_for_overwrite<float[]>(n);
                std::fill_n(t.get(), n, FInf);
                return t;
            };
            auto tableNeg = [](qsizetype n) {
                auto t = std::make_unique_for_overwrite<float[]>(n);
                std::fill_n(t.get(), n, -FInf);
                return t;
            };
            m_fold->lo0 = table(FoldSize);
            m_fold->hi0 = tableNeg(FoldSize);
            m_fold->lo1 = table(FoldSize / Block1);
            m_fold->hi1 = tableNeg(FoldSize / Block1);
            m_fold->lo2 = table(FoldSize / Block2);
            m_fold->hi2 = tableNeg(FoldSize / Block2);
        }
        Fold &f = *m_fold;
        const qsizetype x0 = qsizetype(p.x0);
        for (qsizetype j = 0; j < p.count; ++j) {
            const float y = p.fy[j];
            const qsizetype x = x0 + j;
            f.lo0[x] = std::min(f.lo0[x], y);
            f.hi0[x] = std::max(f.hi0[x], y);
            f.lo1[x >> 6] = std::min(f.lo1[x >> 6], y);
            f.hi1[x >> 6] = std::max(f.hi1[x >> 6], y);
            f.lo2[x >> 12] = std::min(f.lo2[x >> 12], y);
            f.hi2[x >> 12] = std::max(f.hi2[x >> 12], y);
        }
        p.folded = true;
        if (firstFolded < 0)
            firstFolded = p.first;
    }
    // Pages looked at once are not looked at again, including those passed over.
    m_foldFrom = m_pages.size();
    if (firstFolded < 0)
        return;
    // The stamp changes only when the fold's contents did, so an equal stamp means the same folded
    // history.
    m_foldStamp = nextFoldStamp();

    // Drop the folded pages from the pieces that reach into them.
    std::vector<PointPiece> kept;
    // Pieces are in index order, so only those at the back can reach a folded page. They are taken
    // off back to front and therefore put back in reverse below.
    while (!m_pieces.empty() && m_pieces.back().last >= firstFolded) {
        kept.push_back(m_pieces.back());
        m_pieces.pop_back();
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        qsizetype i = it->first;
        while (i <= it->last) {
            const Page &p = *m_pages[pageOf(i)];
            const qsizetype e = std::min(it->last, p.first + p.count - 1);
            if (!p.folded) {
                // Neighbouring pages of one piece are joined again, but the first test alone would
                // also join a separate piece ending at i - 1. If 100 to 199 is folded out of a
                // piece 0 to 299, then 0 to 99 and 200 to 299 remain.
                if (!m_pieces.empty() && m_pieces.back().last == i - 1 && m_pieces.back().first >= it->first)
                    m_pieces.back().last = e;
                else
                    m_pieces.push_back(PointPiece{i, e});
            }
            i = e + 1;
        }
    }
}

YRange PointStore::FoldedRange(qint64 xa, qint64 xb) const
{
    if (!m_fold)
        return {};
    // The arguments are x values, not point indices, with xb excluded. They are clamped to the
    // table, so a span wholly outside gives an empty range.
    xa = std::max<qint64>(xa, 0);
    xb = std::min<qint64>(xb, FoldSize);
    if (xa >= xb)
        return {};
    const Fold &f = *m_fold;
    return rangeOf(
        qsizetype(xa), qsizetype(xb),
        [&f](qsizetype j, YRange &r) { r.Add(YRange{f.lo0[j], f.hi0[j]}); }, f.lo1.get(),
        f.hi1.get(), f.lo2.get(), f.hi2.get());
}

qint64 PointStore::BytesHeld() const
{
    qint64 n = qint64(m_pages.capacity() * sizeof(void *) + m_pieces.capacity() * sizeof(PointPiece));
    for (const auto &p : m_pages) {
        n += sizeof(Page);
        // Counts the room reserved, not the points held: 4 bytes a point on a live page, two
        // doubles and one null bit on a general one. The 8 bytes per block are its low and high
        // floats.
        n += p->live ? p->capacity * 4 : p->capacity * 16 + p->capacity / 8;
        n += p->capacity / Block1 * 8 + (p->capacity + Block2 - 1) / Block2 * 8;
    }
    if (m_fold)
        n += (FoldSize + FoldSize / Block1 + FoldSize / Block2) * 8;
    return n;
}
