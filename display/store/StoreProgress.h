#pragma once

#include <QtGlobal>
#include <functional>

// How far a long store file step has come: done of total units (bytes or
// points). Called every so often from the thread doing the work; it may
// throw to stop that work.
using StoreProgress = std::function<void(qint64 done, qint64 total)>;
