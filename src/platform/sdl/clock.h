// The steady millisecond clock that the pacer and the frame figures read.
#pragma once

namespace vx {

// Milliseconds on a steady clock, from an arbitrary start.
double nowms();
// Milliseconds since the process started.
double sinceprocessstart();

}  // namespace vx
