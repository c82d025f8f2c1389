#pragma once

#include <QtGlobal>

// When an output starts its next file: once the file would grow past
// maxBytes, or once a unit's time is maxNs or more after the file's start.
// 0 turns a limit off. A unit (a CSV line, one read's raw bytes) is never
// split, so a file holds at least one unit whatever maxBytes says.
struct RotationRule {
    qint64 maxBytes = 0;
    qint64 maxNs = 0;
};
