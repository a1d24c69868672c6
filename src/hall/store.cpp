// openstore(): the database's URL picks the store.
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "hall/stores.h"

namespace hall {

int64_t nowms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Always 16 lowercase digits, zero-padded, which is the form parserng reads back.
std::string rnghex(uint64_t rng) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, rng);
    return hex;
}

std::optional<uint64_t> parserng(const std::string& hex) {
    uint64_t v = 0;
    const auto r = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    // Refuses an empty string, more than 16 digits, or any character left unread, so a value read
    // back is whole.
    if (hex.empty() || hex.size() > 16 || r.ec != std::errc() || r.ptr != hex.data() + hex.size())
        return std::nullopt;
    return v;
}

std::unique_ptr<Store> openstore(const std::string& url) {
    auto starts = [&url](const char* prefix) { return url.rfind(prefix, 0) == 0; };
    // PostgreSQL is used only in a build with VEXALOID_PG.
    if (starts("postgresql://") || starts("postgres://")) {
#ifdef VEXALOID_PG
        return openpg(url);
#else
        throw std::runtime_error("this hall was built without PostgreSQL");
#endif
    }
    // "sqlite:hall.db" gives "hall.db"; any other URL is taken as the path itself.
    std::string path = starts("sqlite:") ? url.substr(7) : url;
    if (path.empty()) throw std::runtime_error("no database path given");
    return opensqlite(path);
}

}  // namespace hall
