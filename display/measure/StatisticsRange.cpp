/*
 * Picks the cursors' span when it is both chosen and shown, otherwise the view.
 */
#include "StatisticsRange.h"

StatisticsRange StatisticsRange::Of(Choice choice, double viewMin, double viewMax, const CursorPair &cursors)
{
    if (choice == Choice::BetweenCursors && cursors.shown)
        return {cursors.Low(), cursors.High(), true};
    return {viewMin, viewMax, false};
}
