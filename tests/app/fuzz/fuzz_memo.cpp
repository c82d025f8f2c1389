// Drives the memo model with arbitrary edits and stops at the first broken
// invariant (see MemoCheck.h).
#include "MemoCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string error = memocheck::checkFuzzInput(data, size);
    if (!error.empty()) {
        std::fprintf(stderr, "memo: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
