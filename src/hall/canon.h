// A replay's canonical form: the lines the game reads, each with its words
// separated by one space, without the comments, blank lines, line endings and
// the two header lines that only describe where it was recorded ("version",
// "seed"). Two files of the same game have the same canonical form, so its
// digest is the hall's duplicate key.
#pragma once

#include <cstdint>
#include <string>

namespace hall {

struct Canon {
    std::string text;       // the canonical form
    std::string digest;     // its SHA-256, 64 lowercase hex digits
    int64_t endframe = -1;  // the frame of the end line, -1 when there is none
    int64_t checks = 0;     // check lines before the end line
    std::string rng;        // the header's generator state as written, "" without one
};

Canon canonical(const std::string& replay);

// SHA-256 of bytes as 64 lowercase hex digits.
std::string sha256hex(const std::string& bytes);

}  // namespace hall
