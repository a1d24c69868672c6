// openstore(): the database's URL picks the store.
#include <chrono>

#include "hall/stores.h"

namespace hall {

int64_t nowms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::unique_ptr<Store> openstore(const std::string& url) {
    auto starts = [&url](const char* prefix) { return url.rfind(prefix, 0) == 0; };
    if (starts("postgresql://") || starts("postgres://")) {
#ifdef VEXALOID_PG
        return openpg(url);
#else
        throw std::runtime_error("this hall was built without PostgreSQL");
#endif
    }
    std::string path = starts("sqlite:") ? url.substr(7) : url;
    if (path.empty()) throw std::runtime_error("no database path given");
    return opensqlite(path);
}

}  // namespace hall
