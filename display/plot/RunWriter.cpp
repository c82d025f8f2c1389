/*
 * Turns each column's runs into coloured pieces, then paints the pieces into the image in groups
 * of columns. The first pass fills m_pieces, m_start and m_disjoint; the second only reads them,
 * so it can start only when the first is done. These vectors are members and keep their storage
 * from one call to the next.
 */
#include "RunWriter.h"

#include <QImage>
#include <algorithm>

void RunWriter::Write(QImage &image, QPoint origin, const TraceRuns &runs, const std::vector<QRgb> &palette)
{
    if (runs.Rows() <= 0 || runs.Columns() <= 0)
        return;
    // The row step in pixels, not bytes, which holds only for 4-byte pixels. Nothing below clips,
    // so origin plus all rows and columns must lie inside the image.
    const qsizetype stride = image.bytesPerLine() / 4;
    QRgb *const bits = reinterpret_cast<QRgb *>(image.bits()) + origin.y() * stride + origin.x();
    const QRgb *pal = palette.data();
    auto fill = [&](int column, int from, int to, QRgb colour) { // rows [from, to]
        for (QRgb *q = bits + from * stride + column, *end = bits + to * stride + column; q <= end; q += stride)
            *q = colour;
    };
    // Each column's runs become disjoint pieces, newest first; where they
    // are short (thin traces), writing them over each other, oldest first,
    // is cheaper than cutting them around each other.
    m_pieces.clear();
    m_start.assign(std::size_t(runs.Columns()) + 1, 0);
    m_disjoint.assign(std::size_t(runs.Columns()), 1);
    for (int c = 0; c < runs.Columns(); ++c) {
        m_start[std::size_t(c)] = qsizetype(m_pieces.size());
        const std::vector<TraceRuns::Run> &column = runs.Column(c);
        int total = 0;
        for (const TraceRuns::Run &r : column)
            total += r.bottom - r.top + 1;
        // Rows under several runs count once for each run. With 100 rows, runs adding up to 50 or
        // less stay uncut and in oldest-first order, which the painting must keep.
        if (column.size() == 1 || total <= runs.Rows() / 2) {
            for (const TraceRuns::Run &r : column)
                m_pieces.push_back({r.top, r.bottom, pal[r.colour]});
            m_disjoint[std::size_t(c)] = column.size() == 1;
            continue;
        }
        m_covered.clear();
        for (auto run = column.rbegin(); run != column.rend(); ++run) {
            const QRgb colour = pal[run->colour];
            // Keep the gaps m_covered leaves in [top, bottom], then merge
            // [top, bottom] into it.
            auto it = m_covered.begin();
            // Ranges that merely touch the run are not skipped, so they merge: a range ending at
            // row 4 is passed for top 6 but joined for top 5.
            while (it != m_covered.end() && it->second < run->top - 1)
                ++it;
            int y = run->top, top = run->top, bottom = run->bottom;
            auto last = it;
            // y is the first row of the run not yet dealt with. With [3, 5] covered, a run [1, 8]
            // gives pieces [1, 2] and [6, 8], and the covered range becomes [1, 8].
            for (; last != m_covered.end() && last->first <= run->bottom + 1; ++last) {
                if (y <= last->first - 1)
                    m_pieces.push_back({y, last->first - 1, colour});
                y = std::max(y, last->second + 1);
                top = std::min(top, last->first);
                bottom = std::max(bottom, last->second);
            }
            if (y <= run->bottom)
                m_pieces.push_back({y, run->bottom, colour});
            // erase returns the place after the removed ranges, so inserting there keeps m_covered
            // sorted.
            it = m_covered.erase(it, last);
            m_covered.insert(it, {top, bottom});
        }
    }
    // An end mark, so the last column's pieces also end at the next entry.
    m_start[std::size_t(runs.Columns())] = qsizetype(m_pieces.size());

    // Where a group of neighbouring columns each has a tall piece of one
    // colour (a zoomed-out trace's spans), the rows they share are written
    // along the rows, a cache line at a time, and only the rest column by
    // column.
    constexpr int Group = 16;
    for (int g = 0; g < runs.Columns(); g += Group) {
        const int n = std::min(Group, runs.Columns() - g);
        qsizetype tallest[Group];
        int coreTop = 0, coreBottom = -1;
        bool shared = n == Group;
        for (int i = 0; shared && i < n; ++i) {
            const qsizetype a = m_start[std::size_t(g + i)], b = m_start[std::size_t(g + i) + 1];
            // Overlapping pieces depend on their order, and the shared rows are written ahead of
            // it, so one such column rules out the whole group.
            if (a == b || !m_disjoint[std::size_t(g + i)]) {
                shared = false;
                break;
            }
            qsizetype best = a;
            for (qsizetype k = a + 1; k < b; ++k)
                if (m_pieces[std::size_t(k)].bottom - m_pieces[std::size_t(k)].top
                    > m_pieces[std::size_t(best)].bottom - m_pieces[std::size_t(best)].top)
                    best = k;
            tallest[i] = best;
            const Piece &p = m_pieces[std::size_t(best)];
            if (i == 0) {
                coreTop = p.top;
                coreBottom = p.bottom;
            }
            shared = p.colour == m_pieces[std::size_t(tallest[0])].colour;
            coreTop = std::max(coreTop, p.top);
            coreBottom = std::min(coreBottom, p.bottom);
        }
        // At least nine common rows; this also rejects columns whose tallest pieces share none,
        // where coreBottom lies above coreTop.
        shared = shared && coreBottom - coreTop >= 8;
        if (shared) {
            const QRgb colour = m_pieces[std::size_t(tallest[0])].colour;
            for (int y = coreTop; y <= coreBottom; ++y)
                std::fill_n(bits + y * stride + g, Group, colour);
        }
        for (int i = 0; i < n; ++i)
            for (qsizetype k = m_start[std::size_t(g + i)]; k < m_start[std::size_t(g + i) + 1]; ++k) {
                const Piece &p = m_pieces[std::size_t(k)];
                // The core is already painted: for a piece [10, 40] and a core [15, 30], rows 10
                // to 14 and 31 to 40 remain.
                if (shared && k == tallest[i]) {
                    if (p.top < coreTop)
                        fill(g + i, p.top, coreTop - 1, p.colour);
                    if (p.bottom > coreBottom)
                        fill(g + i, coreBottom + 1, p.bottom, p.colour);
                } else {
                    fill(g + i, p.top, p.bottom, p.colour);
                }
            }
    }
}
