#pragma once

#include "CursorPair.h"

#include <QObject>
#include <QPointF>

class QKeyEvent;
class QWidget;

// What the mouse and the keys do to a chart's cursors A and B. A left press
// within 4 pixels of a shown cursor's line takes that cursor, whatever the
// toolbar's mode, and the drag moves it; any other press is the mode's. Keys
// 1 and 2 put A or B at the pointer while the canvas has the keyboard focus
// and the pointer is over its data area. The canvas hands each event here
// first and goes on with it when this does not take it.
class CursorPairInput : public QObject {
    Q_OBJECT
public:
    static constexpr double Reach = 4; // pixels

    const CursorPair &Pair() const { return m_pair; }
    // Shows them at a third and two thirds of the x range [min, min + span],
    // or hides them (they keep their x).
    void SetShown(bool shown, double min, double span);
    void Set(CursorPair::Which w, double x);

    // Whether each event was taken; map is the canvas's as laid out now, and
    // seconds its time axis (null on a packet axis).
    bool Press(QPointF at, const ScaleMap &map, const ViewSeconds *seconds = nullptr);
    bool Move(QPointF at, const ScaleMap &map, const ViewSeconds *seconds = nullptr);
    bool Release();
    bool Key(const QKeyEvent &e, const QWidget &canvas, const ScaleMap &map, const ViewSeconds *seconds = nullptr);

    bool Dragging() const { return m_drag != CursorPair::None; }

signals:
    // A cursor moved, or the pair was shown or hidden.
    void Changed();

private:
    CursorPair m_pair;
    CursorPair::Which m_drag = CursorPair::None;
};
