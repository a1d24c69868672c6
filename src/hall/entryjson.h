// The JSON of the hall's entries, written straight into one string: the table
// is the hall's most asked-for answer, and building it as a tree of objects
// first spent most of a request in the allocator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hall/store.h"

namespace hall {

// A moment (unix milliseconds) in UTC, as strftime's format writes it.
std::string utctext(int64_t ms, const char* format);

// "2026-12-13T01:48:42Z": the moment an entry was made, in UTC.
std::string isodate(int64_t ms);

// Text as a JSON string, quotes included: bytes that are not UTF-8 (echoed
// from a file) become U+FFFD.
void appendjson(std::string& out, const std::string& text);

// {"date":…,"frames":…,"id":…,"name":…,"pauseframes":…,"pauses":…,"rank":…,"rate":…,
//  "score":…,"seed":…,"start":…,"suspends":…,"timed":…,"version":…,"wave":…}; a fact not
// known (rate before the replays kept it) is null.
void appendentry(std::string& out, const Entry& e, int64_t rank);

// {"games":[…],"offset":…,"total":…}: a page of the table whose first entry
// has rank offset + 1.
std::string listingjson(const std::vector<Entry>& entries, int64_t offset, int64_t total);

}  // namespace hall
