// Every kind of store the hall can run on, as a table: each store test runs
// once per row, on a fresh, empty database.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace hall::test {

// A folder of its own under /tmp, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

struct StoreKind {
    const char* name;
    // The URL of a fresh, empty database whose files (if any) live in dir; ""
    // when this machine cannot run this kind (the test is then skipped).
    std::function<std::string(const std::string& dir)> fresh;
    // Runs statements on the database at url, as an operator's tool would.
    std::function<void(const std::string& url, const std::string& sql)> exec;
    // Takes the database back to the schema before the kept counts, as a
    // hall of that time left it.
    const char* uncount;
    // Takes the database back to the schema before the start keys and the
    // facts of how each game was played, as a hall of that time left it.
    const char* unkeyed;
};

const std::vector<StoreKind>& storekinds();

}  // namespace hall::test
