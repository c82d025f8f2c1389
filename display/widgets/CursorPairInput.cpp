/*
 * Turns pointer and key events into new x positions for a pair of cursors. A press close to a
 * cursor starts a drag, moves then carry that cursor, and the release ends it. Each new position
 * goes through Set, which drops a non-finite x and emits Changed after storing a good one.
 */
#include "CursorPairInput.h"

#include "ViewSeconds.h"

#include <QCursor>
#include <QKeyEvent>
#include <QWidget>

namespace {

// The plotted x under pixel column px.
double xAt(const ScaleMap &map, double px, const ViewSeconds *seconds)
{
    const double v = map.PixelToX(px);
    return seconds ? seconds->XAt(v) : v;
}

} // namespace

void CursorPairInput::SetShown(bool shown, double min, double span)
{
    // Placed only on the step from hidden to shown, so a second call with true leaves moved
    // cursors where they are.
    if (shown && !m_pair.shown)
        m_pair.PlaceInView(min, span);
    m_pair.shown = shown;
    if (!shown)
        m_drag = CursorPair::None;
    emit Changed();
}

void CursorPairInput::Set(CursorPair::Which w, double x)
{
    if (w == CursorPair::None || !std::isfinite(x))
        return;
    m_pair.Set(w, x);
    emit Changed();
}

bool CursorPairInput::Press(QPointF at, const ScaleMap &map, const ViewSeconds *seconds)
{
    m_drag = m_pair.Near(map, at.x(), Reach, seconds);
    if (m_drag == CursorPair::None)
        return false;
    Set(m_drag, xAt(map, at.x(), seconds));
    return true;
}

bool CursorPairInput::Move(QPointF at, const ScaleMap &map, const ViewSeconds *seconds)
{
    if (m_drag == CursorPair::None)
        return false;
    // Held inside the data area, so a cursor dragged off it stays in reach.
    const QRectF &d = map.Data();
    Set(m_drag, xAt(map, std::clamp(at.x(), d.left(), d.right()), seconds));
    return true;
}

bool CursorPairInput::Release()
{
    const bool was = m_drag != CursorPair::None;
    m_drag = CursorPair::None;
    return was;
}

bool CursorPairInput::Key(const QKeyEvent &e, const QWidget &canvas, const ScaleMap &map,
                          const ViewSeconds *seconds)
{
    // The keypad flag is masked out, so 1 on the number pad counts too, while Ctrl+1 is left to
    // others.
    if (!m_pair.shown || (e.key() != Qt::Key_1 && e.key() != Qt::Key_2)
        || (e.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const QPointF at = canvas.mapFromGlobal(QCursor::pos());
    if (!map.Data().contains(at))
        return false;
    Set(e.key() == Qt::Key_1 ? CursorPair::A : CursorPair::B, xAt(map, at.x(), seconds));
    return true;
}
