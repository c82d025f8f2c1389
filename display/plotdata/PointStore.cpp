#include "PointStore.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float FInf = std::numeric_limits<float>::infinity();

// Float bounds that enclose a double, so a block's range never hides a value.
float floatBelow(double y)
{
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

// PointStats of the finite floats of fy[ja, jb), whose x is x0 + j. The
// same two passes as for any block, without asking per point what kind of
// page holds it.
PointStats liveStats(const float *fy, double x0, qsizetype ja, qsizetype jb)
{
    PointStats s;
    double sum = 0;
    qsizetype count = 0, firstIn = -1, lastIn = -1;
    for (qsizetype j = ja; j < jb; ++j) {
        const float f = fy[j];
        if (!std::isfinite(f))
            continue;
        sum += double(f);
        ++count;
        lastIn = j;
        if (firstIn < 0)
            firstIn = j;
    }
    if (count == 0)
        return s;
    s.count = count;
    s.mean = sum / double(count);
    double m2 = 0, lo = s.lo, hi = s.hi;
    for (qsizetype j = firstIn; j <= lastIn; ++j) {
        const float f = fy[j];
        if (!std::isfinite(f))
            continue;
        const double y = double(f), d = y - s.mean;
        m2 += d * d;
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    s.m2 = m2;
    s.lo = lo;
    s.hi = hi;
    // x rises with j: the first and last finite points bound it.
    s.xlo = std::min(s.xlo, x0 + double(firstIn));
    s.xhi = std::max(s.xhi, x0 + double(lastIn));
    s.last = double(fy[lastIn]);
    return s;
}

} // namespace

void PointStore::Page::IndexPoint(qsizetype j, double y, float *lo2, float *hi2)
{
    // A value beyond the double range (or not a number) is held but not drawn.
    const bool drawn = std::isfinite(y);
    const float lo = !drawn ? FInf : live ? float(y) : floatBelow(y);
    const float hi = !drawn ? -FInf : live ? float(y) : floatAbove(y);
    const qsizetype b1 = j >> 6, b2 = j >> 12;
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

void PointStore::Page::ReindexBlock(qsizetype j, float *lo2, float *hi2)
{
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

YRange PointStore::Page::Range(qsizetype a, qsizetype b, const float *lo2, const float *hi2) const
{
    if (live)
        return rangeOf(
            a, b, [this](qsizetype j, YRange &r) { r.Add(double(fy[j])); }, lo1.get(), hi1.get(), lo2, hi2);
    return rangeOf(
        a, b,
        [this](qsizetype j, YRange &r) {
            if (!Null(j) && std::isfinite(dy[j]))
                r.Add(dy[j]);
        },
        lo1.get(), hi1.get(), lo2, hi2);
}

PointStore::Page *PointStore::newPage(bool live, double x)
{
    std::unique_ptr<Page> p = makePage(live, x);
    return p ? pushPage(std::move(p), m_count) : nullptr;
}

PointStore::Page *PointStore::pushPage(std::unique_ptr<Page> page, qsizetype first)
{
    finishHotTail();
    if (!m_heads.empty() && !m_heads.back().sealed) {
        Page &last = *m_pages.back();
        // A zoomed-out view reads a whole page's range in one step, so its
        // cost follows the columns, not the length of the history.
        m_heads.back().sealed = true;
        m_heads.back().whole = last.Range(0, last.count, lastLo2(), lastHi2());
        last.fy.Seal();
        last.dx.Seal();
        last.dy.Seal();
        last.lo1.Seal();
        last.hi1.Seal();
    }
    const std::size_t n2 = std::size_t((page->capacity + Block2 - 1) / Block2);
    m_heads.push_back(PageHead{first, page->x0, qsizetype(m_lo2.size()), page->live, false, {}});
    m_lo2.resize(m_lo2.size() + n2);
    m_hi2.resize(m_hi2.size() + n2);
    m_pages.push_back(std::move(page));
    openBlock(qsizetype(m_pages.size()) - 1, 0);
    refreshHot();
    return m_pages.back().get();
}

void PointStore::finishBlock1(Page &p, qsizetype b1)
{
    const float *const fy = p.fy.get();
    float lo = FInf, hi = -FInf;
    const qsizetype a = b1 * Block1, b = std::min(p.count, a + Block1);
    // The block's first point may be indexed already (the first of a block
    // of Block2 is appended the general way); min and max take it again.
    for (qsizetype j = a; j < b; ++j) {
        const float f = fy[j];
        const bool drawn = std::isfinite(f);
        lo = std::min(lo, drawn ? f : FInf);
        hi = std::max(hi, drawn ? f : -FInf);
    }
    p.lo1[b1] = lo;
    p.hi1[b1] = hi;
    const qsizetype b2 = b1 * Block1 / Block2;
    if ((a & (Block2 - 1)) == 0) {
        m_hotLo2[b2] = lo;
        m_hotHi2[b2] = hi;
    } else {
        m_hotLo2[b2] = std::min(m_hotLo2[b2], lo);
        m_hotHi2[b2] = std::max(m_hotHi2[b2], hi);
    }
}

void PointStore::finishHotTail()
{
    if (m_hot && (m_hot->count & (Block1 - 1)) != 0)
        finishBlock1(*m_hot, m_hot->count >> 6);
}

void PointStore::refreshHot()
{
    const bool hot = !m_pages.empty() && m_pages.back()->live && !m_heads.back().sealed;
    m_hot = hot ? m_pages.back().get() : nullptr;
    m_hotLo2 = hot ? lastLo2() : nullptr;
    m_hotHi2 = hot ? lastHi2() : nullptr;
}

std::unique_ptr<PointStore::Page> PointStore::makePage(bool live, double x) const
{
    auto p = std::make_unique<Page>();
    p->live = live;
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
        p->nulls = std::make_unique<quint64[]>(p->capacity / 64);
    }
    p->lo1 = ArenaArray<float>(p->capacity / Block1, *m_arena);
    p->hi1 = ArenaArray<float>(p->capacity / Block1, *m_arena);
    if (!p->lo1 || !p->hi1)
        return nullptr;
    return p;
}

void PointStore::openBlock(qsizetype page, qsizetype start)
{
    // The last block is done: nothing is appended to it or nulled in it again.
    if (!m_blocks.empty()) {
        StatsBlock &b = m_blocks.back();
        b.stats = blockStats(b, -qInf(), qInf());
        const std::size_t closed = m_blocks.size();
        if (closed % StatsGroup == 0) {
            PointStats g;
            for (std::size_t k = closed - StatsGroup; k < closed; ++k)
                g.Add(m_blocks[k].stats);
            m_groups.push_back(g);
        }
    }
    m_blocks.push_back(StatsBlock{page, start, {}});
}

void PointStore::dropLastBlock()
{
    // The block before becomes the last one again, open to changes.
    m_blocks.pop_back();
    const std::size_t closed = m_blocks.empty() ? 0 : m_blocks.size() - 1;
    while (m_groups.size() > closed / StatsGroup)
        m_groups.pop_back();
}

PointStats PointStore::blockStats(const StatsBlock &b, double xa, double xb) const
{
    const Page &p = *m_pages[b.page];
    qsizetype ja = b.start, jb = std::min(p.count, b.start + Block2); // [ja, jb)
    PointStats s;
    if (p.live) {
        // x is x0 + j: the range is one run of indices.
        ja = qsizetype(std::clamp(std::ceil(xa - p.x0), double(ja), double(jb)));
        jb = qsizetype(std::clamp(std::floor(xb - p.x0) + 1, double(ja), double(jb)));
    }
    if (p.live)
        return liveStats(p.fy.get(), p.x0, ja, jb);
    auto in = [&](qsizetype j) {
        return p.live ? std::isfinite(p.fy[j])
                      : !p.Null(j) && std::isfinite(p.dy[j]) && p.dx[j] >= xa && p.dx[j] <= xb;
    };
    // Two passes, mean first, so the squared deviations are taken from it.
    double sum = 0;
    qsizetype lastIn = -1, firstIn = -1;
    for (qsizetype j = ja; j < jb; ++j) {
        if (!in(j))
            continue;
        sum += p.Y(j);
        ++s.count;
        lastIn = j;
        if (firstIn < 0)
            firstIn = j;
    }
    if (s.count == 0)
        return s;
    s.mean = sum / double(s.count);
    for (qsizetype j = firstIn; j <= lastIn; ++j) {
        if (!in(j))
            continue;
        const double y = p.Y(j), d = y - s.mean, x = p.X(j);
        s.m2 += d * d;
        s.lo = std::min(s.lo, y);
        s.hi = std::max(s.hi, y);
        s.xlo = std::min(s.xlo, x);
        s.xhi = std::max(s.xhi, x);
    }
    s.last = p.Y(lastIn);
    return s;
}

PointStats PointStore::Stats(double xa, double xb) const
{
    PointStats r;
    if (!(xa <= xb) || m_blocks.empty())
        return r;
    // A set whose x bounds lie in the range is taken whole, one outside it is
    // skipped, and only the blocks across an edge are read point by point.
    auto skip = [&](const PointStats &s) { return s.count == 0 || s.xhi < xa || s.xlo > xb; };
    auto whole = [&](const PointStats &s) { return s.xlo >= xa && s.xhi <= xb; };
    auto block = [&](std::size_t k) {
        const StatsBlock &b = m_blocks[k];
        if (k + 1 == m_blocks.size())
            r.Add(blockStats(b, xa, xb));
        else if (whole(b.stats))
            r.Add(b.stats);
        else if (!skip(b.stats))
            r.Add(blockStats(b, xa, xb));
    };
    std::size_t k = 0;
    for (const PointStats &g : m_groups) {
        if (skip(g)) {
            k += StatsGroup;
        } else if (whole(g)) {
            r.Add(g);
            k += StatsGroup;
        } else {
            for (const std::size_t e = k + StatsGroup; k < e; ++k)
                block(k);
        }
    }
    for (; k < m_blocks.size(); ++k)
        block(k);
    return r;
}

void PointStore::CopyY(qsizetype a, qsizetype b, float *out) const
{
    for (qsizetype k = a < b ? pageOf(a) : 0; a < b; ++k) {
        const Page &p = *m_pages[std::size_t(k)];
        const qsizetype first = m_heads[std::size_t(k)].first;
        const qsizetype e = std::min(b, first + p.count);
        for (qsizetype j = a - first; j < e - first; ++j)
            *out++ = float(p.Y(j));
        a = e;
    }
}

void PointStore::startPiece(qsizetype i)
{
    // A piece of one point draws nothing; let the next piece take its slot.
    if (!m_pieces.empty() && m_pieces.back().first == m_pieces.back().last)
        m_pieces.back() = PointPiece{i, i};
    else
        m_pieces.push_back(PointPiece{i, i});
}

bool PointStore::appendPoint(double x, double y)
{
    const bool continues = m_lastDrawn && x > m_lastX;
    const bool live = fitsLive(x, y);

    Page *p = m_pages.empty() ? nullptr : m_pages.back().get();
    const bool open = p && !m_heads.back().sealed;
    if (open && p->live && live && p->count < p->capacity && x == p->x0 + double(p->count)) {
        // the hot path: one float and the block bounds
    } else if (open && !p->live && p->count < p->capacity) {
        // a general page is filled up before the next page is chosen, so
        // points that alternate between the two kinds cost no page each
    } else if (!(p = newPage(live, x))) {
        return false;
    }
    const qsizetype j = p->count;
    if (p->live && j > 0 && j % Block2 == 0)
        openBlock(qsizetype(m_pages.size()) - 1, j);
    if (p->live) {
        p->fy[j] = float(y);
    } else {
        p->dx[j] = x;
        p->dy[j] = y;
    }
    p->IndexPoint(j, y, lastLo2(), lastHi2());
    ++p->count;

    // A point that cannot be drawn splits the trace like a null point.
    counted(x, std::isfinite(y), continues);
    return true;
}

void PointStore::MarkLastNull()
{
    if (m_count == 0)
        return;
    // The index is whole before pages may go; found again at the end.
    finishHotTail();
    m_hot = nullptr;
    Page *p = m_pages.back().get();
    if (p->Null(p->count - 1))
        return;
    if (p->live) {
        // A live page has no null bits: move the point to a general page.
        const qsizetype j = p->count - 1;
        const double x = p->X(j), y = p->Y(j);
        Page *prev = m_pages.size() >= 2 ? m_pages[m_pages.size() - 2].get() : nullptr;
        const bool reuse = p->count == 1 && prev && !prev->live && !m_heads[m_heads.size() - 2].sealed
            && prev->count < prev->capacity;
        std::unique_ptr<Page> fresh;
        if (!reuse && !(fresh = makePage(false, x))) {
            refreshHot();
            return; // no room for a general page: the point stays as it is
        }
        --p->count;
        if (p->count == 0) {
            // Its Block2 entries are the last ones.
            m_lo2.resize(std::size_t(m_heads.back().block2));
            m_hi2.resize(std::size_t(m_heads.back().block2));
            m_pages.pop_back();
            m_heads.pop_back();
            dropLastBlock();
        } else {
            p->ReindexBlock(j, lastLo2(), lastHi2());
        }
        Page *g = prev;
        if (fresh) // the point moves here, so the page starts at its index
            g = pushPage(std::move(fresh), m_count - 1);
        g->dx[g->count] = x;
        g->dy[g->count] = y;
        ++g->count;
        p = g;
    }
    refreshHot();
    const qsizetype j = p->count - 1;
    p->nulls[j >> 6] |= quint64(1) << (j & 63);
    p->ReindexBlock(j, lastLo2(), lastHi2());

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
    std::vector<std::unique_ptr<Page>>().swap(m_pages);
    std::vector<PageHead>().swap(m_heads);
    std::vector<float>().swap(m_lo2);
    std::vector<float>().swap(m_hi2);
    std::vector<PointPiece>().swap(m_pieces);
    std::vector<StatsBlock>().swap(m_blocks);
    std::vector<PointStats>().swap(m_groups);
    m_count = 0;
    m_lastX = 0;
    m_lastDrawn = false;
    refreshHot();
}

qsizetype PointStore::pageOf(qsizetype i) const
{
    // Pages mostly hold the same number of points, so i's share of the count
    // names its page or one close by; the search widens from there.
    const qsizetype n = qsizetype(m_heads.size());
    if (n <= 1 || m_count <= 0)
        return 0;
    qsizetype k = qsizetype(double(i) / double(m_count) * double(n));
    k = std::clamp<qsizetype>(k, 0, n - 1);
    qsizetype lo, hi; // the page lies in [lo, hi)
    if (m_heads[std::size_t(k)].first <= i) {
        lo = k;
        qsizetype step = 1;
        while (lo + step < n && m_heads[std::size_t(lo + step)].first <= i) {
            lo += step;
            step *= 2;
        }
        hi = std::min(n, lo + step);
    } else {
        hi = k;
        qsizetype step = 1;
        while (hi - step > 0 && m_heads[std::size_t(hi - step)].first > i) {
            hi -= step;
            step *= 2;
        }
        lo = std::max<qsizetype>(0, hi - step);
    }
    auto it = std::upper_bound(m_heads.begin() + lo, m_heads.begin() + hi, i,
                               [](qsizetype v, const PageHead &h) { return v < h.first; });
    return qsizetype(it - m_heads.begin()) - 1;
}

qsizetype PointStore::pageEnd(qsizetype k) const
{
    return k + 1 < qsizetype(m_heads.size()) ? m_heads[std::size_t(k + 1)].first : m_count;
}

double PointStore::xOf(qsizetype k, qsizetype i) const
{
    const PageHead &h = m_heads[std::size_t(k)];
    return h.live ? h.x0 + double(i - h.first) : m_pages[std::size_t(k)]->dx[i - h.first];
}

PlotPoint PointStore::Point(qsizetype i) const
{
    const qsizetype k = pageOf(i);
    const Page &p = *m_pages[std::size_t(k)];
    const qsizetype j = i - m_heads[std::size_t(k)].first;
    return PlotPoint{p.X(j), p.Y(j), p.Null(j)};
}

double PointStore::X(qsizetype i) const
{
    return xOf(pageOf(i), i);
}

qsizetype PointStore::LowerBound(qsizetype first, qsizetype last, double v) const
{
    // Page k's last index within the piece.
    auto lastIn = [&](qsizetype k) { return std::min(last, pageEnd(k) - 1); };
    // Whether page k lies in the piece and wholly before v: true for a run of
    // pages from first's page on, false after it.
    const qsizetype n = qsizetype(m_heads.size());
    auto before = [&](qsizetype k) {
        return m_heads[std::size_t(k)].first <= last && xOf(k, lastIn(k)) < v;
    };
    // Callers mostly look a little ahead of first (the next column, say), so
    // the search widens from first's page: pf, pf + 1, pf + 3, pf + 7, ...
    qsizetype lo = pageOf(first), probe = lo, step = 1;
    while (probe < n && before(probe)) {
        lo = probe + 1;
        probe = lo + step - 1;
        step *= 2;
    }
    qsizetype hi = std::min(probe, n); // not before v, or n
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (before(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo >= n || m_heads[std::size_t(lo)].first > last)
        return last + 1;
    const PageHead &h = m_heads[std::size_t(lo)];
    const qsizetype a = std::max(first, h.first) - h.first;
    const qsizetype b = lastIn(lo) - h.first;
    qsizetype j;
    if (h.live) {
        const double d = std::ceil(v - h.x0);
        j = d <= double(a) ? a : d >= double(b) ? b : qsizetype(d);
    } else {
        const Page &p = *m_pages[std::size_t(lo)];
        j = qsizetype(std::lower_bound(p.dx.get() + a, p.dx.get() + b + 1, v) - p.dx.get());
    }
    return h.first + j;
}

qsizetype PointStore::NearestBlockStart(qsizetype i, qsizetype n) const
{
    if (i <= 0 || i >= m_count)
        return i;
    const qsizetype k = pageOf(i);
    const qsizetype first = m_heads[std::size_t(k)].first;
    const qsizetype j = (i - first + n / 2) / n * n;
    return first + std::min(j, pageEnd(k) - first);
}

YRange PointStore::Range(qsizetype a, qsizetype b) const
{
    YRange r;
    if (a >= b)
        return r;
    for (qsizetype k = pageOf(a); k < qsizetype(m_pages.size()) && a < b; ++k) {
        const PageHead &h = m_heads[std::size_t(k)];
        const qsizetype end = pageEnd(k);
        const qsizetype e = std::min(b, end);
        const qsizetype ja = a - h.first, je = e - h.first;
        if (h.sealed && a == h.first && e == end) {
            r.Add(h.whole);
        } else if (ja % Block2 == 0 && (je % Block2 == 0 || (e == end && m_pages[std::size_t(k)].get() != m_hot))) {
            // Whole blocks of Block2: their entries alone, without the page.
            for (qsizetype q = h.block2 + ja / Block2, qe = h.block2 + (je + Block2 - 1) / Block2; q < qe; ++q)
                r.Add(YRange{m_lo2[std::size_t(q)], m_hi2[std::size_t(q)]});
        } else {
            r.Add(m_pages[std::size_t(k)]->Range(ja, je, m_lo2.data() + h.block2, m_hi2.data() + h.block2));
        }
        a = e;
    }
    return r;
}

PointStore::Prefix PointStore::Freeze() const
{
    Prefix p;
    p.m_pages.reserve(m_pages.size());
    for (const auto &page : m_pages)
        p.m_pages.emplace_back(page.get(), page->count);
    p.m_count = m_count;
    return p;
}

qint64 PointStore::BytesHeld() const
{
    qint64 n = qint64(m_pages.capacity() * sizeof(void *)
                      + m_pieces.capacity() * sizeof(PointPiece) + m_blocks.capacity() * sizeof(StatsBlock)
                      + m_groups.capacity() * sizeof(PointStats));
    for (const auto &p : m_pages) {
        n += sizeof(Page);
        n += p->live ? p->capacity * 4 : p->capacity * 16 + p->capacity / 8;
        n += p->capacity / Block1 * 8;
    }
    n += qint64(m_heads.capacity() * sizeof(PageHead) + (m_lo2.capacity() + m_hi2.capacity()) * sizeof(float));
    return n;
}
