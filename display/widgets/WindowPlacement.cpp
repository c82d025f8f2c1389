#include "WindowPlacement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

QRect WindowPlacement::Fit(QRect frame, const QRect &available)
{
    if (!available.isValid())
        return frame;
    frame.setWidth(std::min(frame.width(), available.width()));
    frame.setHeight(std::min(frame.height(), available.height()));
    frame.moveLeft(std::clamp(frame.left(), available.left(), available.left() + available.width() - frame.width()));
    frame.moveTop(std::clamp(frame.top(), available.top(), available.top() + available.height() - frame.height()));
    return frame;
}

void WindowPlacement::Place(QWidget *window, const QWidget *owner, QPoint wanted)
{
    const QWidget *top = owner->window();
    const QScreen *screen = top->screen();
    if (!screen)
        return;
    // The window manager draws the frame only once a window is shown; the
    // owner's shows how thick it is.
    const QSize border = top->frameGeometry().size() - top->geometry().size();
    // The size it will have: its layout may not let it be as small as asked.
    const QSize size = window->size().expandedTo(window->minimumSizeHint());
    const QRect frame = Fit(QRect(wanted, size + border), screen->availableGeometry());
    window->resize(frame.size() - border);
    window->move(frame.topLeft());
}

void WindowPlacement::PlaceBeside(QWidget *window, const QWidget *owner, int row)
{
    const QRect frame = owner->window()->frameGeometry();
    Place(window, owner, QPoint(frame.right() + 8, frame.top() + row * 40));
}
