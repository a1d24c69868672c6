// The table as a page of plain HTML, for every browser and none of its scripts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hall/store.h"

namespace hall {

std::string htmlescape(const std::string& s);
// "2026-12-13 01:48 UTC" for unix milliseconds.
std::string datetext(int64_t ms);
// How a game was played, in words: "timed, 2 pauses (4.5 s), played at 10
// frames a second"; "" for a game at full speed, untimed and never paused.
std::string playedtext(const Entry& e);
// The page of entries from place offset (ranks offset+1...) of total; with the
// web build served under /play/, each entry can be watched there and the game played.
std::string tablepage(const std::vector<Entry>& entries, int64_t total, int offset, int perpage,
                      bool withsite = false);

}  // namespace hall
