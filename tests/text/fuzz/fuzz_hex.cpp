// Feeds arbitrary bytes to the hex routines and stops at the first broken
// invariant (see HexCheck.h).
#include "HexCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string error = hexcheck::checkFuzzInput(data, size);
    if (!error.empty()) {
        std::fprintf(stderr, "hex routines: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
