// The name an entry is shown under.
#pragma once

#include <optional>
#include <string>

namespace hall {

constexpr int kNameMax = 16;  // characters, not bytes

// The name as it will be stored and shown: raw with its spaces at both ends
// trimmed, when that is 1 to 16 characters of letters (of any script), digits,
// space, '-', '_' and '.', in valid UTF-8. Otherwise nullopt, with why in one line.
std::optional<std::string> cleanname(const std::string& raw, std::string& why);

}  // namespace hall
