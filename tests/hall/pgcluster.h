// Throwaway PostgreSQL clusters for the hall's tests (tests/lib/pgcluster.sh
// does the work). shared() is the test run's cluster: the one CTest started
// for every hall test (its folder named in the file VEXALOID_PGCLUSTER_FILE
// points to), or, for a test program run by hand, one started on first use and
// stopped when the program ends. A test that stops or restarts the database
// makes a cluster of its own instead, so it never disturbs another test.
#pragma once
#include <memory>
#include <string>

namespace hall::test {

class PgCluster {
  public:
    // Starts a cluster of its own in a new temporary folder; available() is
    // false (and skipreason() says why) where the PostgreSQL programs are missing.
    PgCluster();
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    static PgCluster& shared();

    bool available() const { return !dir_.empty(); }
    const std::string& skipreason() const { return why_; }
    // A new, empty database of its own; its postgresql:// URL.
    std::string newdb();
    // The database stopped (its data kept) and started again.
    void halt();
    void resume();

  private:
    struct Adopt {};
    PgCluster(Adopt, std::string dir);
    std::string run(const std::string& args, int* status = nullptr) const;

    std::string dir_;
    std::string why_;
    bool own_ = true;
};

}  // namespace hall::test
