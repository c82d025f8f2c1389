#include "LabelCache.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

namespace {

// Scrolling axes bring new labels all the time; past this many the cache
// starts again rather than grow.
constexpr qsizetype MaxEntries = 2048;

} // namespace

const QFontMetrics &LabelCache::Metrics(const QPaintDevice *device)
{
    const int dpiX = device ? device->logicalDpiX() : 0, dpiY = device ? device->logicalDpiY() : 0;
    if (!m_metrics || dpiX != m_dpiX || dpiY != m_dpiY) {
        m_dpiX = dpiX;
        m_dpiY = dpiY;
        m_entries.clear();
        m_metrics.emplace(m_font, device);
    }
    return *m_metrics;
}

LabelCache::Entry &LabelCache::entry(const QString &text, const QPaintDevice *device)
{
    const QFontMetrics &fm = Metrics(device);
    auto it = m_entries.find(text);
    if (it == m_entries.end()) {
        if (m_entries.size() >= MaxEntries)
            m_entries.clear();
        it = m_entries.insert(text, Entry{fm.horizontalAdvance(text), std::nullopt});
    }
    return *it;
}

int LabelCache::Advance(const QString &text, const QPaintDevice *device)
{
    return entry(text, device).advance;
}

void LabelCache::Draw(QPainter &painter, int x, int baseline, const QString &text)
{
    // Prepared glyphs pay off on the raster engine under a plain shift; any
    // other target (a picture file, a printer, a scaled painter) gets the
    // ordinary text.
    const QPaintEngine *engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster
        || painter.deviceTransform().type() > QTransform::TxTranslate || painter.font() != m_font) {
        painter.drawText(x, baseline, text);
        return;
    }
    Entry &e = entry(text, painter.device());
    if (!e.glyphs) {
        e.glyphs.emplace(text);
        e.glyphs->setTextFormat(Qt::PlainText);
        e.glyphs->setPerformanceHint(QStaticText::AggressiveCaching);
        e.glyphs->prepare(QTransform(), m_font);
    }
    painter.drawStaticText(QPointF(x, baseline - m_metrics->ascent()), *e.glyphs);
}
