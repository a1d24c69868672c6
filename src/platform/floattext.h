// The shortest decimal text that reads back as the same single-precision
// value, for traces and messages.
#pragma once

#include <string>

namespace vx {

std::string floattext(float v);

// The same text made with printf and strtof, for standard libraries without
// floating-point to_chars (the web build's); floattext uses it there.
std::string shortestfloat(float v);

}  // namespace vx
