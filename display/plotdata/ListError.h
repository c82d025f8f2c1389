#pragma once

#include "Error.h"

// A position that holds no item, such as a channel removed in the plot editor.
class EListError : public VarnelError {
public:
    explicit EListError(qsizetype index)
        : VarnelError(QStringLiteral("List index out of bounds (%1)").arg(index)) {}
};
