// The heap allocation counter that the frame figures read.
#pragma once

#include <cstdint>

namespace vx {

// Heap allocations made through operator new so far.
uint64_t heapallocations();
// The calling thread's allocations count no more: a helper thread's (the
// network's) are not the frame loop's.
void countnoallocations();

}  // namespace vx
