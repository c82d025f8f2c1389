// Feeds arbitrary streams to the framer, whole, byte by byte and in chunks,
// with and without failing handlers, and stops at the first broken invariant.
#include "FramerCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string error = framercheck::checkFuzzInput(data, size);
    if (!error.empty()) {
        std::fprintf(stderr, "framer: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
