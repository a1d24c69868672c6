// The embedded store: one SQLite file in WAL mode, a connection per thread at
// work (taken from a pool), every write in one IMMEDIATE transaction.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <unordered_map>

#include "hall/stores.h"

namespace hall {
namespace {

// Each step brings the schema from its index to the next version; the version
// reached is kept in the file's user_version.
constexpr const char* kMigrations[] = {
    "CREATE TABLE games("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  name TEXT NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  wave INTEGER NOT NULL,"
    "  frames INTEGER NOT NULL,"
    "  version TEXT NOT NULL,"
    "  created_ms INTEGER NOT NULL,"
    "  hidden INTEGER NOT NULL DEFAULT 0,"
    "  seed TEXT NOT NULL DEFAULT '',"
    "  digest TEXT NOT NULL UNIQUE);"
    "CREATE TABLE replays("
    "  game_id INTEGER PRIMARY KEY REFERENCES games(id),"
    "  body TEXT NOT NULL);"
    "CREATE INDEX games_by_rank ON games(hidden, score DESC, id);",
    // Seeds the hall gives out; a seed makes one entry at most.
    "CREATE TABLE seeds("
    "  token TEXT PRIMARY KEY,"
    "  rng TEXT NOT NULL,"
    "  created_ms INTEGER NOT NULL);"
    "CREATE INDEX seeds_by_age ON seeds(created_ms);"
    "CREATE UNIQUE INDEX games_by_seed ON games(seed) WHERE seed <> '';",
    // Counts of the visible entries, at each score and in all, kept by the
    // database itself whatever writes a game: the table's size and an entry's
    // rank then cost a lookup, where counting walked every entry (100 ms a
    // read at a million entries). An entry's score never changes.
    "CREATE TABLE scorecounts(score INTEGER PRIMARY KEY, n INTEGER NOT NULL);"
    "INSERT INTO scorecounts SELECT score, COUNT(*) FROM games WHERE hidden = 0 GROUP BY score;"
    "CREATE TABLE totals(visible INTEGER NOT NULL);"
    "INSERT INTO totals SELECT COUNT(*) FROM games WHERE hidden = 0;"
    "CREATE TRIGGER games_counted AFTER INSERT ON games WHEN new.hidden = 0 BEGIN"
    "  INSERT INTO scorecounts(score, n) VALUES(new.score, 1)"
    "    ON CONFLICT(score) DO UPDATE SET n = n + 1;"
    "  UPDATE totals SET visible = visible + 1;"
    "END;"
    "CREATE TRIGGER games_shown AFTER UPDATE OF hidden ON games"
    "  WHEN old.hidden <> 0 AND new.hidden = 0 BEGIN"
    "  INSERT INTO scorecounts(score, n) VALUES(new.score, 1)"
    "    ON CONFLICT(score) DO UPDATE SET n = n + 1;"
    "  UPDATE totals SET visible = visible + 1;"
    "END;"
    "CREATE TRIGGER games_hidden AFTER UPDATE OF hidden ON games"
    "  WHEN old.hidden = 0 AND new.hidden <> 0 BEGIN"
    "  UPDATE scorecounts SET n = n - 1 WHERE score = old.score;"
    "  UPDATE totals SET visible = visible - 1;"
    "END;"
    "CREATE TRIGGER games_uncounted AFTER DELETE ON games WHEN old.hidden = 0 BEGIN"
    "  UPDATE scorecounts SET n = n - 1 WHERE score = old.score;"
    "  UPDATE totals SET visible = visible - 1;"
    "END;",
    // A game is its start: one entry per start key. How each game was played,
    // from its verifying run; the entries from before get theirs when the hall
    // runs their replays again (start stays NULL until then, startkey NULL
    // for the later of two old entries of one start).
    "ALTER TABLE games ADD COLUMN start TEXT;"
    "ALTER TABLE games ADD COLUMN startkey TEXT;"
    "ALTER TABLE games ADD COLUMN timed INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE games ADD COLUMN rate INTEGER;"
    "ALTER TABLE games ADD COLUMN pauses INTEGER;"
    "ALTER TABLE games ADD COLUMN pauseframes INTEGER;"
    "ALTER TABLE games ADD COLUMN suspends INTEGER;"
    "CREATE UNIQUE INDEX games_by_start ON games(startkey);"
    "CREATE INDEX games_unfilled ON games(id) WHERE start IS NULL;"
    "CREATE INDEX games_timed_rank ON games(score DESC, id) WHERE timed <> 0 AND hidden = 0;",
};
// With the four steps above, a new file (user_version 0) runs every step and ends at version 4;
// appending a step raises this by itself.
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));

// One connection with its prepared statements, used by one thread at a time.
class Conn {
  public:
    // Opens without SQLite's own mutex, since each Conn is used by one thread at a time, and
    // CREATE makes the file if it is missing.
    explicit Conn(const std::string& path) {
        const int rc = sqlite3_open_v2(
            path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
            nullptr);
        if (rc != SQLITE_OK) {
            // SQLite can hand back a handle even when opening fails; the message then comes from
            // it, otherwise from the bare code.
            std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            // That half-open handle must still be closed. The destructor does not run for a
            // constructor that throws.
            sqlite3_close(db_);
            db_ = nullptr;
            throw StoreUnavailable(path + ": " + why);
        }
        // Extended codes let add() tell a UNIQUE violation (SQLITE_CONSTRAINT_UNIQUE) from other
        // failures; without them sqlite3_step gives only SQLITE_CONSTRAINT.
        sqlite3_extended_result_codes(db_, 1);
        // Writers queue for the file's lock instead of failing at once.
        sqlite3_busy_timeout(db_, 5000);
        try {
            // With READWRITE, SQLite quietly opens a write-protected file read-only, so that case
            // is refused here rather than at the first write.
            if (sqlite3_db_readonly(db_, "main") == 1) throw StoreUnavailable("read-only");
            // An acknowledged entry is on the disk: FULL syncs the log at every commit.
            exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
        } catch (const StoreUnavailable& e) {
            sqlite3_close(db_);
            db_ = nullptr;
            throw StoreUnavailable(path + ": " + e.what());
        }
    }
    ~Conn() {
        // Every cached statement is finalized first, because sqlite3_close refuses to close a
        // connection that still has unfinalized statements.
        for (auto& [sql, st] : stmts_) sqlite3_finalize(st);
        sqlite3_close(db_);
    }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    // Reads the last error on this connection, so it must be called before any other call on db_
    // replaces that message.
    [[noreturn]] void fail(const char* what) const {
        throw StoreUnavailable(std::string(what) + ": " + sqlite3_errmsg(db_));
    }
    // Runs one or more statements separated by semicolons. The error text from sqlite3_exec is
    // preferred and freed here.
    void exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string why = err ? err : sqlite3_errmsg(db_);
            sqlite3_free(err);
            throw StoreUnavailable(why);
        }
    }
    // The statement for sql, prepared once per connection, reset and unbound.
    sqlite3_stmt* stmt(const char* sql) {
        // Keyed by the pointer, not the text: each call site's literal gives one statement, and
        // the string must outlive the Conn. operator[] inserts a null slot that prepare fills; a
        // failed prepare leaves it null, so the next call tries again.
        sqlite3_stmt*& st = stmts_[sql];
        if (!st &&
            sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            fail("prepare");
        // A statement left mid-step or with values bound by an earlier call starts clean. Cleared
        // parameters read as NULL, and add() relies on that for ?9.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return st;
    }
    sqlite3* db() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> stmts_;
};

void bindtext(sqlite3_stmt* st, int i, const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes. The explicit length keeps any embedded NUL and
    // skips a strlen.
    sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

std::string text(sqlite3_stmt* st, int col) {
    // The text is fetched before the byte count, the order SQLite needs for a correct length. A
    // NULL column gives an empty string.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, col))) : std::string();
}

// The column indexes follow ENTRY_COLUMNS; both must change together.
Entry readentry(sqlite3_stmt* st) {
    Entry e;
    e.id = sqlite3_column_int64(st, 0);
    e.name = text(st, 1);
    e.score = sqlite3_column_int64(st, 2);
    e.wave = sqlite3_column_int(st, 3);
    e.frames = sqlite3_column_int64(st, 4);
    e.version = text(st, 5);
    e.created_ms = sqlite3_column_int64(st, 6);
    e.hidden = sqlite3_column_int(st, 7) != 0;
    e.seed = text(st, 8);
    e.start = text(st, 9);
    e.timed = sqlite3_column_int(st, 10) != 0;
    e.rate = sqlite3_column_int(st, 11);
    e.pauses = sqlite3_column_int(st, 12);
    e.pauseframes = sqlite3_column_int(st, 13);
    e.suspends = sqlite3_column_int(st, 14);
    return e;
}

// The COALESCEs turn NULL facts back into the values bindfact turns into NULL (rate 0; pauses,
// pauseframes and suspends -1; start ''). Stored facts therefore read back as they were given.
#define ENTRY_COLUMNS                                                                         \
    "id, name, score, wave, frames, version, created_ms, hidden, seed, COALESCE(start, ''), " \
    "timed, COALESCE(rate, 0), COALESCE(pauses, -1), COALESCE(pauseframes, -1),"              \
    " COALESCE(suspends, -1)"

// A fact as stored: NULL when it is not known.
void bindfact(sqlite3_stmt* st, int i, int v, int unknown) {
    // For example, pauses -1 is stored as NULL, while pauses 0 is stored as 0.
    if (v == unknown)
        sqlite3_bind_null(st, i);
    else
        sqlite3_bind_int(st, i, v);
}

class SqliteStore : public Store {
  public:
    explicit SqliteStore(std::string path) : path_(std::move(path)) {
        // The connection used to migrate goes back to the pool when the lease ends, and later
        // calls reuse it.
        Lease c(*this);
        migrate(*c);
    }
    ~SqliteStore() override = default;

    std::optional<Entry> add(const NewEntry& n) override {
        Lease c(*this);
        // IMMEDIATE takes the write lock at BEGIN, so the busy timeout waits there. The game and
        // its replay then commit together or not at all.
        c->exec("BEGIN IMMEDIATE");
        try {
            // ?9 fills both start and startkey. When start is empty it stays unbound, so both are
            // NULL, and NULLs never clash in the unique index. The plain ? after it count on from
            // 10, which matches the bindings 10 to 14.
            sqlite3_stmt* st = c->stmt(
                "INSERT INTO games(name, score, wave, frames, version, created_ms, seed, digest,"
                " start, startkey, timed, rate, pauses, pauseframes, suspends)"
                " VALUES(?,?,?,?,?,?,?,?,?9,?9,?,?,?,?,?)");
            // One timestamp serves both the stored row and the returned Entry.
            const int64_t created = nowms();
            bindtext(st, 1, n.name);
            sqlite3_bind_int64(st, 2, n.score);
            sqlite3_bind_int(st, 3, n.wave);
            sqlite3_bind_int64(st, 4, n.frames);
            bindtext(st, 5, n.version);
            sqlite3_bind_int64(st, 6, created);
            bindtext(st, 7, n.seed);
            bindtext(st, 8, n.digest);
            if (!n.facts.start.empty()) bindtext(st, 9, n.facts.start);
            sqlite3_bind_int(st, 10, n.timed ? 1 : 0);
            bindfact(st, 11, n.facts.rate, 0);
            bindfact(st, 12, n.facts.pauses, -1);
            bindfact(st, 13, n.facts.pauseframes, -1);
            bindfact(st, 14, n.facts.suspends, -1);
            const int rc = sqlite3_step(st);
            // A UNIQUE clash on digest, a non-empty seed or startkey marks a duplicate. It gives
            // nullopt rather than an error. The statement is reset before ROLLBACK so no pending
            // step is left on the connection.
            if (rc == SQLITE_CONSTRAINT_UNIQUE) {
                sqlite3_reset(st);
                c->exec("ROLLBACK");
                return std::nullopt;
            }
            if (rc != SQLITE_DONE) c->fail("insert");
            // The connection belongs to this call alone. The trigger's insert into scorecounts
            // does not change this value once the trigger has ended, so it is the games row's id.
            const int64_t id = sqlite3_last_insert_rowid(c->db());
            st = c->stmt("INSERT INTO replays(game_id, body) VALUES(?,?)");
            sqlite3_bind_int64(st, 1, id);
            bindtext(st, 2, n.replay);
            if (sqlite3_step(st) != SQLITE_DONE) c->fail("insert");
            c->exec("COMMIT");
            // Built from the inputs rather than read back; hidden keeps its default false, as the
            // column's default 0 does.
            Entry e;
            e.id = id;
            e.name = n.name;
            e.score = n.score;
            e.wave = n.wave;
            e.frames = n.frames;
            e.version = n.version;
            e.created_ms = created;
            e.seed = n.seed;
            e.start = n.facts.start;
            e.timed = n.timed;
            e.rate = n.facts.rate;
            e.pauses = n.facts.pauses;
            e.pauseframes = n.facts.pauseframes;
            e.suspends = n.facts.suspends;
            return e;
        } catch (...) {
            // Any exception, including those from fail(), rolls back. ROLLBACK's own result is
            // ignored, and the exception is rethrown.
            sqlite3_exec(c->db(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    std::vector<Entry> list(int limit, int offset, bool timedonly) override {
        Lease c(*this);
        // The order, score descending and then the earlier id first, is the same one rank() counts
        // by. It matches games_by_rank, and games_timed_rank for the timed list.
        sqlite3_stmt* st =
            timedonly ? c->stmt("SELECT " ENTRY_COLUMNS
                                " FROM games WHERE hidden = 0 AND timed <> 0"
                                " ORDER BY score DESC, id ASC LIMIT ? OFFSET ?")
                      : c->stmt("SELECT " ENTRY_COLUMNS
                                " FROM games"
                                " WHERE hidden = 0 ORDER BY score DESC, id ASC LIMIT ? OFFSET ?");
        sqlite3_bind_int(st, 1, limit);
        sqlite3_bind_int(st, 2, offset);
        std::vector<Entry> out;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) out.push_back(readentry(st));
        // Anything but SQLITE_DONE after the rows, such as a busy or I/O error, is a failure, not
        // a short list.
        if (rc != SQLITE_DONE) c->fail("list");
        return out;
    }

    std::optional<Entry> get(int64_t id) override {
        Lease c(*this);
        sqlite3_stmt* st =
            c->stmt("SELECT " ENTRY_COLUMNS " FROM games WHERE id = ? AND hidden = 0");
        sqlite3_bind_int64(st, 1, id);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) c->fail("get");
        Entry e = readentry(st);
        // The reset ends the statement, and with it the read it holds, after its single row.
        sqlite3_reset(st);
        return e;
    }

    std::optional<std::string> replay(int64_t id) override {
        Lease c(*this);
        // The join applies the hidden filter to replays too.
        sqlite3_stmt* st = c->stmt(
            "SELECT body FROM replays JOIN games ON games.id = replays.game_id"
            " WHERE game_id = ? AND hidden = 0");
        sqlite3_bind_int64(st, 1, id);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) c->fail("replay");
        std::string body = text(st, 0);
        sqlite3_reset(st);
        return body;
    }

    // The rank is 1 plus the count of visible entries before e. For scores 900 (id 1), 800 (id 2)
    // and 800 (id 5), the entry with id 5 gets 1 + 1 + 1 = 3.
    int64_t rank(const Entry& e, bool timedonly) override {
        Lease c(*this);
        if (timedonly) {
            // Timed entries are few beside the rest: counted from their own index.
            sqlite3_stmt* st = c->stmt(
                "SELECT 1 + COUNT(*) FROM games WHERE timed <> 0 AND hidden = 0"
                " AND (score > ?1 OR (score = ?1 AND id < ?2))");
            sqlite3_bind_int64(st, 1, e.score);
            sqlite3_bind_int64(st, 2, e.id);
            return single(*c, st);
        }
        // The entries above it: those of higher scores from the counts, and
        // the earlier ones of its own score from the table's index.
        sqlite3_stmt* st = c->stmt(
            "SELECT 1 + COALESCE((SELECT SUM(n) FROM scorecounts WHERE score > ?1), 0)"
            " + (SELECT COUNT(*) FROM games WHERE hidden = 0 AND score = ?1 AND id < ?2)");
        sqlite3_bind_int64(st, 1, e.score);
        sqlite3_bind_int64(st, 2, e.id);
        return single(*c, st);
    }

    int64_t count(bool timedonly) override {
        Lease c(*this);
        if (timedonly)
            return single(*c,
                          c->stmt("SELECT COUNT(*) FROM games WHERE timed <> 0 AND hidden = 0"));
        // totals holds one row, kept by the triggers, so this is a lookup instead of a count.
        return single(*c, c->stmt("SELECT visible FROM totals"));
    }

    bool sethidden(int64_t id, bool hidden) override {
        Lease c(*this);
        // The triggers change the counts only when hidden actually flips, so hiding twice does not
        // subtract twice.
        sqlite3_stmt* st = c->stmt("UPDATE games SET hidden = ? WHERE id = ?");
        sqlite3_bind_int(st, 1, hidden ? 1 : 0);
        sqlite3_bind_int64(st, 2, id);
        if (sqlite3_step(st) != SQLITE_DONE) c->fail("update");
        // sqlite3_changes counts every matched row, even when the value stays the same. It is true
        // whenever the id exists.
        return sqlite3_changes(c->db()) > 0;
    }

    bool healthy() override {
        try {
            // Opening a fresh connection in the Lease can throw as well. Both cases become false,
            // while other exception types still propagate.
            Lease c(*this);
            single(*c, c->stmt("SELECT 1"));
            return true;
        } catch (const StoreUnavailable&) {
            return false;
        }
    }

    // Asked on a connection that never writes: SQLite counts there every
    // commit by the others, the pool's and other processes' (a hide) alike.
    // Asking costs a read transaction and its file locks, so between this
    // process's own writes the answer stands for a millisecond: another
    // process's change shows within one.
    std::optional<uint64_t> version() override {
        std::lock_guard lock(watchmu_);
        const auto now = std::chrono::steady_clock::now();
        const uint64_t writes = writes_;
        // A cached answer is used only when this process has made no write since it was read and
        // less than 1 ms has passed.
        if (watch_ && writes == seenwrites_ && now - asked_ < std::chrono::milliseconds(1))
            return seen_;
        // Opened lazily and never put in the pool. data_version does not change for a connection's
        // own commits, so this connection sees every other one's.
        if (!watch_) watch_ = std::make_unique<Conn>(path_);
        seen_ = static_cast<uint64_t>(single(*watch_, watch_->stmt("PRAGMA data_version")));
        asked_ = now;
        seenwrites_ = writes;
        return seen_;
    }

    // MIN over no rows is NULL, and the COALESCE to 0 makes it a row that found() turns into
    // nullopt. AUTOINCREMENT ids start at 1.
    std::optional<int64_t> withdigest(const std::string& digest) override {
        Lease c(*this);
        sqlite3_stmt* st = c->stmt("SELECT COALESCE(MIN(id), 0) FROM games WHERE digest = ?");
        bindtext(st, 1, digest);
        return found(single(*c, st));
    }

    std::optional<int64_t> holder(const std::string& start) override {
        Lease c(*this);
        // Entries whose startkey is NULL never match, including the later entry of two old ones
        // that share a start.
        sqlite3_stmt* st = c->stmt("SELECT COALESCE(MIN(id), 0) FROM games WHERE startkey = ?");
        bindtext(st, 1, start);
        return found(single(*c, st));
    }

    std::vector<Unfilled> unfilled(int limit) override {
        Lease c(*this);
        // The oldest are taken first, by id. A game with no replays row is skipped.
        sqlite3_stmt* st = c->stmt(
            "SELECT games.id, body FROM games JOIN replays ON replays.game_id = games.id"
            " WHERE start IS NULL ORDER BY games.id LIMIT ?");
        sqlite3_bind_int(st, 1, limit);
        std::vector<Unfilled> out;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            out.push_back(Unfilled{sqlite3_column_int64(st, 0), text(st, 1)});
        if (rc != SQLITE_DONE) c->fail("unfilled");
        return out;
    }

    void fill(int64_t id, const Facts& f) override {
        Lease c(*this);
        // Setting start, even to '', takes the row out of unfilled(). startkey becomes NULL when
        // start is empty or another row already holds the key, so the unique index holds. If ids 3
        // and 7 share a start and are filled in order, 3 keeps the key and 7 gets NULL. An id with
        // no row changes nothing and is not reported.
        sqlite3_stmt* st = c->stmt(
            "UPDATE games SET start = ?2,"
            " startkey = CASE WHEN ?2 = '' OR EXISTS(SELECT 1 FROM games WHERE startkey = ?2)"
            " THEN NULL ELSE ?2 END,"
            " rate = ?3, pauses = ?4, pauseframes = ?5, suspends = ?6 WHERE id = ?1");
        sqlite3_bind_int64(st, 1, id);
        bindtext(st, 2, f.start);
        bindfact(st, 3, f.rate, 0);
        bindfact(st, 4, f.pauses, -1);
        bindfact(st, 5, f.pauseframes, -1);
        bindfact(st, 6, f.suspends, -1);
        if (sqlite3_step(st) != SQLITE_DONE) c->fail("fill");
    }

    void addseed(const IssuedSeed& s, int64_t forgetbefore_ms) override {
        Lease c(*this);
        c->exec("BEGIN IMMEDIATE");
        try {
            // Seeds older than the cutoff are removed, but never one that a game has used.
            sqlite3_stmt* st = c->stmt(
                "DELETE FROM seeds WHERE created_ms < ?"
                " AND token NOT IN (SELECT seed FROM games WHERE seed <> '')");
            sqlite3_bind_int64(st, 1, forgetbefore_ms);
            if (sqlite3_step(st) != SQLITE_DONE) c->fail("delete");
            st = c->stmt("INSERT INTO seeds(token, rng, created_ms) VALUES(?,?,?)");
            bindtext(st, 1, s.token);
            bindtext(st, 2, rnghex(s.rng));
            sqlite3_bind_int64(st, 3, s.created_ms);
            // A token already stored fails this insert. The rollback then also undoes the removal
            // above.
            if (sqlite3_step(st) != SQLITE_DONE) c->fail("insert");
            c->exec("COMMIT");
        } catch (...) {
            sqlite3_exec(c->db(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    std::optional<IssuedSeed> seed(const std::string& token) override {
        Lease c(*this);
        // used comes from whether any game carries the token.
        sqlite3_stmt* st = c->stmt(
            "SELECT token, rng, created_ms,"
            " EXISTS(SELECT 1 FROM games WHERE seed = seeds.token) FROM seeds WHERE token = ?");
        bindtext(st, 1, token);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) c->fail("seed");
        IssuedSeed s;
        s.token = text(st, 0);
        // A stored rng that does not parse reads as 0.
        s.rng = parserng(text(st, 1)).value_or(0);
        s.created_ms = sqlite3_column_int64(st, 2);
        s.used = sqlite3_column_int(st, 3) != 0;
        sqlite3_reset(st);
        return s;
    }

  private:
    // A connection taken from the pool for one call and given back after it.
    class Lease {
      public:
        explicit Lease(SqliteStore& s) : s_(s) {
            {
                // The pool lock covers only taking an idle connection. A new one opens outside it.
                // The pool grows to the largest number of leases held at once.
                std::lock_guard lock(s_.mu_);
                if (!s_.idle_.empty()) {
                    c_ = std::move(s_.idle_.back());
                    s_.idle_.pop_back();
                }
            }
            if (!c_) c_ = std::make_unique<Conn>(s_.path_);
            // A snapshot of this connection's change count, compared when the lease ends.
            changes_ = sqlite3_total_changes64(c_->db());
        }
        ~Lease() {
            // A write of this process is counted once it is committed.
            if (sqlite3_total_changes64(c_->db()) != changes_) ++s_.writes_;
            std::lock_guard lock(s_.mu_);
            s_.idle_.push_back(std::move(c_));
        }
        Conn* operator->() { return c_.get(); }
        Conn& operator*() { return *c_; }

      private:
        SqliteStore& s_;
        std::unique_ptr<Conn> c_;
        int64_t changes_ = 0;
    };

    static std::optional<int64_t> found(int64_t id) {
        return id > 0 ? std::optional(id) : std::nullopt;
    }

    // Expects at least one row and reads only the first column of the first. The reset ends the
    // statement's read.
    static int64_t single(Conn& c, sqlite3_stmt* st) {
        if (sqlite3_step(st) != SQLITE_ROW) c.fail("query");
        const int64_t v = sqlite3_column_int64(st, 0);
        sqlite3_reset(st);
        return v;
    }

    // Applies the missing steps in order, each with its version in one
    // transaction; a second process opening the file at once waits for the lock.
    static void migrate(Conn& c) {
        // Each pass applies one step. user_version is read again under the write lock, so two
        // processes never apply the same step. A file at 2 runs step 2 and sets 3, runs step 3 and
        // sets 4, then finds 4 and commits.
        for (;;) {
            c.exec("BEGIN IMMEDIATE");
            try {
                const int have = static_cast<int>(single(c, c.stmt("PRAGMA user_version")));
                // A newer file throws std::runtime_error, not StoreUnavailable, so opensqlite
                // passes it on unchanged.
                if (have > kSchemaVersion)
                    throw std::runtime_error("the database's schema version " +
                                             std::to_string(have) + " is newer than this hall's " +
                                             std::to_string(kSchemaVersion));
                if (have == kSchemaVersion) {
                    c.exec("COMMIT");
                    return;
                }
                c.exec(kMigrations[have]);
                c.exec(("PRAGMA user_version = " + std::to_string(have + 1)).c_str());
                c.exec("COMMIT");
            } catch (...) {
                sqlite3_exec(c.db(), "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
    }

    std::string path_;
    // mu_ guards idle_ only.
    std::mutex mu_;
    std::vector<std::unique_ptr<Conn>> idle_;
    // Atomic because a lease bumps it outside mu_.
    std::atomic<uint64_t> writes_{0};  // this process's writes
    // watchmu_ guards watch_, seen_, seenwrites_ and asked_.
    std::mutex watchmu_;
    std::unique_ptr<Conn> watch_;
    uint64_t seen_ = 0, seenwrites_ = 0;
    std::chrono::steady_clock::time_point asked_;
};

}  // namespace

std::unique_ptr<Store> opensqlite(const std::string& path) {
    try {
        return std::make_unique<SqliteStore>(path);
    } catch (const StoreUnavailable& e) {
        // Only StoreUnavailable gains this prefix; errors from the constructor already carry the
        // path.
        throw std::runtime_error(std::string("cannot use the database ") + e.what());
    }
}

}  // namespace hall
