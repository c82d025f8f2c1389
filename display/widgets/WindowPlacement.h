#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

// Where a window the program opens goes: whole on the screen that shows the
// window it belongs to, however near that window is to the screen's edge.
namespace WindowPlacement {

// The frame (window with its title bar and borders) moved, and shrunk where
// it is larger than the screen, so that all of it lies within available.
QRect Fit(QRect frame, const QRect &available);

// Places window (not yet shown) with its frame's top left at wanted, fitted
// onto the screen of owner's window. Its frame is taken to be as thick as
// owner's window's.
void Place(QWidget *window, const QWidget *owner, QPoint wanted);

// Beside owner's window, to its right, lower by row lines of 40 pixels.
void PlaceBeside(QWidget *window, const QWidget *owner, int row);

} // namespace WindowPlacement
