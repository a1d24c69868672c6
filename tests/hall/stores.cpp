/*
 * Builds the table of store kinds that the parameterized hall tests run over, plus a temporary
 * folder that removes itself. Each row pairs a way to get a fresh database URL with a function
 * that runs raw SQL there, and with two scripts that take a current schema back to older ones. The
 * SQLite row puts its file in the caller's folder. The PostgreSQL row, built only with
 * VEXALOID_PG, ignores the folder and asks the shared cluster for a new database.
 */
#include "stores.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#ifdef VEXALOID_PG
#include <pqxx/pqxx>

#include "pgcluster.h"
#endif

namespace hall::test {

TempDir::TempDir() {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vexaloid-hall-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(path_, ec);
}

namespace {

void sqliteexec(const std::string& url, const std::string& sql) {
    sqlite3* db = nullptr;
    // Drops the scheme, so "sqlite:/tmp/x/hall.db" opens "/tmp/x/hall.db"; with no ':' find gives
    // npos, npos + 1 wraps to 0, and the whole string is the path.
    const std::string path = url.substr(url.find(':') + 1);
    char* err = nullptr;
    const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK;
    // The message is copied before sqlite3_free and sqlite3_close release the buffers it points
    // into.
    const std::string why = err ? err : sqlite3_errmsg(db);
    sqlite3_free(err);
    sqlite3_close(db);
    // Throws only after the handle is closed, so a failing statement still leaves no open
    // connection.
    if (!ok) throw std::runtime_error(why);
}

#ifdef VEXALOID_PG
// All statements run in one transaction; an exception from exec skips commit, and pqxx rolls back
// an uncommitted work when it is destroyed.
void pgexec(const std::string& url, const std::string& sql) {
    pqxx::connection c(url);
    pqxx::work w(c);
    w.exec(sql);
    w.commit();
}
#endif

}  // namespace

const std::vector<StoreKind>& storekinds() {
    // SQLite can drop a column only once no index uses it, so the unkeyed script drops the three
    // indexes before the columns.
    static const std::vector<StoreKind> kinds = {
        {"sqlite", [](const std::string& dir) { return "sqlite:" + dir + "/hall.db"; }, sqliteexec,
         "DROP TRIGGER games_counted; DROP TRIGGER games_shown; DROP TRIGGER games_hidden;"
         "DROP TRIGGER games_uncounted; DROP TABLE scorecounts; DROP TABLE totals;"
         "PRAGMA user_version = 2;",
         "DROP INDEX games_by_start; DROP INDEX games_unfilled; DROP INDEX games_timed_rank;"
         "ALTER TABLE games DROP COLUMN start; ALTER TABLE games DROP COLUMN startkey;"
         "ALTER TABLE games DROP COLUMN timed; ALTER TABLE games DROP COLUMN rate;"
         "ALTER TABLE games DROP COLUMN pauses; ALTER TABLE games DROP COLUMN pauseframes;"
         "ALTER TABLE games DROP COLUMN suspends; PRAGMA user_version = 3;"},
#ifdef VEXALOID_PG
        // A database of its own in the test run's throwaway cluster.
        {"postgresql",
         [](const std::string&) {
             // The database lives in the cluster, not in dir; "" from an unavailable cluster makes
             // the test skip.
             PgCluster& cluster = PgCluster::shared();
             return cluster.available() ? cluster.newdb() : std::string();
         },
         pgexec,
         "DROP TRIGGER games_counted ON games; DROP FUNCTION games_counted();"
         "DROP TABLE scorecounts, totals; DELETE FROM schema_version WHERE version = 3;",
         "ALTER TABLE games DROP COLUMN start, DROP COLUMN startkey, DROP COLUMN timed,"
         " DROP COLUMN rate, DROP COLUMN pauses, DROP COLUMN pauseframes, DROP COLUMN suspends;"
         "DELETE FROM schema_version WHERE version = 4;"},
#endif
    };
    return kinds;
}

}  // namespace hall::test
