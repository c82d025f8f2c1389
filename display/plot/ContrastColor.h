#pragma once

#include <QColor>

// Legibility of one colour on another, by the relative luminance of sRGB
// colours: the ratio runs from 1 (the same) to 21 (black on white). Lightness
// alone misjudges saturated colours: yellow, cyan and lime have the lightness
// of mid grey but are nearly as bright as white.
double RelativeLuminance(const QColor &color);
double ContrastRatio(const QColor &a, const QColor &b);

// Black or white, whichever reads better on background.
QColor TextColorOn(const QColor &background);
