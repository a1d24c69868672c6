// Feeds arbitrary bytes to the replay reader and runs what it accepts.
#include <cstdlib>

#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!vx::fuzz::checkreplay(data, size)) std::abort();
    if (!vx::fuzz::runreplay(data, size)) std::abort();
    return 0;
}
