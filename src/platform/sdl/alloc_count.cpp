// Counts every heap allocation of the program: the global allocation
// operators are replaced here, at the cost of one relaxed increment each.
#include "platform/sdl/alloc_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> gAllocs{0};
thread_local bool tCounted = true;
}  // namespace

void* operator new(std::size_t n) {
    if (tCounted) gAllocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace vx {

uint64_t heapallocations() {
    return gAllocs.load(std::memory_order_relaxed);
}

void countnoallocations() {
    tCounted = false;
}

}  // namespace vx
