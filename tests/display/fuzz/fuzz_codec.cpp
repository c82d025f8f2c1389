// Feeds arbitrary bytes to the store codec and stops at the first broken
// invariant (see CodecCheck.h).
#include "CodecCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string error = codeccheck::checkFuzzInput(data, size);
    if (!error.empty()) {
        std::fprintf(stderr, "store codec: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
