// The system's random source, for the generator's seed at start-up.
#pragma once

#include <cstdint>

namespace vx {

// 64 random bits: getrandom on the desktop (rand_s on Windows), the browser's
// crypto.getRandomValues in the page (emscripten's getentropy).
uint64_t randomseed();

}  // namespace vx
