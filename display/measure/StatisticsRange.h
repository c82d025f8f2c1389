#pragma once

#include "CursorPair.h"

// The x range the statistics are taken over: the view, or between cursors A
// and B. While the cursors are hidden the choice of cursors falls back to
// the view, and says so.
struct StatisticsRange {
    enum class Choice { View, BetweenCursors };
    double lo = 0;
    double hi = 0;
    bool betweenCursors = false;

    static StatisticsRange Of(Choice choice, double viewMin, double viewMax, const CursorPair &cursors);
};
