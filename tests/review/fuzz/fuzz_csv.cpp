// Feeds arbitrary bytes to the CSV recording reader and stops at the first
// broken invariant (see CsvCheck.h).
#include "CsvCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string error = csvcheck::checkFuzzInput(data, size);
    if (!error.empty()) {
        std::fprintf(stderr, "csv reader: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
