#include "RunWriter.h"

#include <QImage>
#include <algorithm>

namespace {

constexpr int Group = 16;

} // namespace

void RunWriter::Write(QImage &image, QPoint origin, const TraceRuns &runs, const std::vector<QRgb> &palette)
{
    const int h = runs.Rows(), w = runs.Columns();
    if (h <= 0 || w <= 0)
        return;
    const qsizetype stride = image.bytesPerLine() / 4;
    QRgb *const bits = reinterpret_cast<QRgb *>(image.bits()) + origin.y() * stride + origin.x();
    const QRgb *pal = palette.data();
    if (m_group.size() < std::size_t(Group) * std::size_t(h))
        m_group.resize(std::size_t(Group) * std::size_t(h));
    QRgb *const group = m_group.data();
    for (int g = 0; g < w; g += Group) {
        const int n = std::min(Group, w - g);
        qsizetype covered = 0;
        for (int c = g; c < g + n; ++c)
            for (const TraceRuns::Run &r : runs.Column(c))
                covered += r.bottom - r.top + 1;
        if (covered == 0)
            continue;
        if (covered < qsizetype(n) * h / 2) {
            // Few pixels: written in place, column by column.
            for (int c = g; c < g + n; ++c)
                for (const TraceRuns::Run &r : runs.Column(c)) {
                    const QRgb colour = pal[r.colour];
                    for (QRgb *q = bits + r.top * stride + c, *end = bits + r.bottom * stride + c; q <= end;
                         q += stride)
                        *q = colour;
                }
            continue;
        }
        for (int y = 0; y < h; ++y) {
            const QRgb *row = bits + y * stride + g;
            for (int i = 0; i < n; ++i)
                group[i * h + y] = row[i];
        }
        for (int i = 0; i < n; ++i)
            for (const TraceRuns::Run &r : runs.Column(g + i))
                std::fill(group + i * h + r.top, group + i * h + r.bottom + 1, pal[r.colour]);
        for (int y = 0; y < h; ++y) {
            QRgb *row = bits + y * stride + g;
            for (int i = 0; i < n; ++i)
                row[i] = group[i * h + y];
        }
    }
}
