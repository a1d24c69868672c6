#include "stores.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#ifdef VEXALOID_PG
#include "pgcluster.h"
#endif

namespace hall::test {

TempDir::TempDir() {
    char tmpl[] = "/tmp/vexaloid-hall-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

const std::vector<StoreKind>& storekinds() {
    static const std::vector<StoreKind> kinds = {
        {"sqlite", [](const std::string& dir) { return "sqlite:" + dir + "/hall.db"; }},
#ifdef VEXALOID_PG
        // A database of its own in the test run's throwaway cluster.
        {"postgresql",
         [](const std::string&) {
             PgCluster& cluster = PgCluster::shared();
             return cluster.available() ? cluster.newdb() : std::string();
         }},
#endif
    };
    return kinds;
}

}  // namespace hall::test
