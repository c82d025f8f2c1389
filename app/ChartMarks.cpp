/*
 * Keeps one painter per slot and draws them from a single canvas overlay, in slot order, each mark
 * starting where the one before it ended.
 */
#include "ChartMarks.h"

#include "PlotCanvas.h"

ChartMarks::ChartMarks(PlotCanvas *canvas) : QObject(canvas), m_canvas(canvas) {}

ChartMarks &ChartMarks::Of(PlotCanvas *canvas)
{
    if (auto *marks = canvas->findChild<ChartMarks *>(QString(), Qt::FindDirectChildrenOnly))
        return *marks;
    // The constructor makes the canvas the parent, which is how the next call finds this object
    // again.
    return *new ChartMarks(canvas);
}

void ChartMarks::Set(Slot slot, Painter painter)
{
    m_painters[size_t(slot)] = std::move(painter);
    const bool any = std::any_of(m_painters.begin(), m_painters.end(), [](const Painter &p) { return bool(p); });
    if (!any) {
        m_canvas->SetOverlay({});
        return;
    }
    m_canvas->SetOverlay([this](QPainter &p, const QRect &data) {
        // With data.left() at 50 the first mark starts at 56; if it returns 80, the next starts at
        // 86. An empty slot takes no room.
        int left = data.left() + 6;
        for (const Painter &mark : m_painters)
            if (mark)
                left = mark(p, data, left) + 6;
    });
}
