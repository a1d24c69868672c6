// The heap allocation counter that the frame figures read.
#pragma once

#include <cstdint>

namespace vx {

// Heap allocations made through operator new so far.
uint64_t heapallocations();

}  // namespace vx
