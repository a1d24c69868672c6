// The hall's table on PostgreSQL, for several servers sharing one database.
// Each server keeps nothing another needs: the table, the duplicate rule (the
// UNIQUE digest) and the schema's version all live in the database. A lost
// connection is dropped and made again on the next request; while the database
// cannot be reached every call throws StoreUnavailable (the API answers 503),
// and the first call after it is back succeeds, with no restart.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pqxx/pqxx>
#include <string>
#include <utility>
#include <vector>

#include "hall/stores.h"

namespace hall {
namespace {

// The schema, one step per version, applied in order and never edited once
// released: a new column or index is a new step.
struct Migration {
    int version;
    const char* sql;
};
constexpr Migration kMigrations[] = {
    {1,
     "CREATE TABLE games ("
     " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
     " name text NOT NULL,"
     " score bigint NOT NULL,"
     " wave integer NOT NULL,"
     " frames bigint NOT NULL,"
     " version text NOT NULL,"
     " created_ms bigint NOT NULL,"
     " hidden boolean NOT NULL DEFAULT false,"
     " seed text NOT NULL DEFAULT '',"
     " digest text NOT NULL UNIQUE);"
     "CREATE TABLE replays ("
     " game_id bigint PRIMARY KEY REFERENCES games(id),"
     " body bytea NOT NULL);"
     // The listing and the rank walk the visible entries in table order.
     "CREATE INDEX games_table_order ON games (score DESC, id) WHERE NOT hidden;"},
    // Seeds the hall gives out; a seed makes one entry at most.
    {2,
     "CREATE TABLE seeds ("
     " token text PRIMARY KEY,"
     " rng text NOT NULL,"
     " created_ms bigint NOT NULL);"
     "CREATE INDEX seeds_by_age ON seeds (created_ms);"
     "CREATE UNIQUE INDEX games_by_seed ON games (seed) WHERE seed <> '';"},
    // Counts of the visible entries, at each score and in all, kept by the
    // database itself whatever writes a game: the table's size and an entry's
    // rank then cost a lookup, where counting walked every entry. An entry's
    // score never changes. Every writer takes the two rows in the same order.
    {3,
     "CREATE TABLE scorecounts (score bigint PRIMARY KEY, n bigint NOT NULL);"
     "INSERT INTO scorecounts SELECT score, count(*) FROM games WHERE NOT hidden GROUP BY score;"
     "CREATE TABLE totals (visible bigint NOT NULL);"
     "INSERT INTO totals SELECT count(*) FROM games WHERE NOT hidden;"
     "CREATE FUNCTION games_counted() RETURNS trigger LANGUAGE plpgsql AS $$"
     " DECLARE d bigint := 0; s bigint;"
     " BEGIN"
     "  IF TG_OP = 'INSERT' THEN"
     "   IF NOT NEW.hidden THEN d := 1; s := NEW.score; END IF;"
     "  ELSIF TG_OP = 'DELETE' THEN"
     "   IF NOT OLD.hidden THEN d := -1; s := OLD.score; END IF;"
     "  ELSIF OLD.hidden <> NEW.hidden THEN"
     "   d := CASE WHEN NEW.hidden THEN -1 ELSE 1 END; s := NEW.score;"
     "  END IF;"
     "  IF d <> 0 THEN"
     "   INSERT INTO scorecounts (score, n) VALUES (s, d)"
     "    ON CONFLICT (score) DO UPDATE SET n = scorecounts.n + d;"
     "   UPDATE totals SET visible = visible + d;"
     "  END IF;"
     "  RETURN NULL;"
     " END $$;"
     "CREATE TRIGGER games_counted AFTER INSERT OR DELETE OR UPDATE OF hidden ON games"
     " FOR EACH ROW EXECUTE FUNCTION games_counted();"},
    // A game is its start: one entry per start key. How each game was played,
    // from its verifying run; the entries from before get theirs when the hall
    // runs their replays again (start stays NULL until then, startkey NULL
    // for the later of two old entries of one start).
    {4,
     "ALTER TABLE games ADD COLUMN start text, ADD COLUMN startkey text UNIQUE,"
     " ADD COLUMN timed boolean NOT NULL DEFAULT false, ADD COLUMN rate integer,"
     " ADD COLUMN pauses integer, ADD COLUMN pauseframes integer, ADD COLUMN suspends integer;"
     "CREATE INDEX games_unfilled ON games (id) WHERE start IS NULL;"
     "CREATE INDEX games_timed_order ON games (score DESC, id) WHERE timed AND NOT hidden;"},
};

// Servers starting at once take this lock before reading the schema's
// version, so exactly one of them applies each missing step.
constexpr long long kMigrationLock = 0x76786861'6c6cLL;

constexpr const char* kColumns =
    "id, name, score, wave, frames, version, created_ms, hidden, seed, coalesce(start, ''), timed,"
    " coalesce(rate, 0), coalesce(pauses, -1), coalesce(pauseframes, -1), coalesce(suspends, -1)";

// The statements every connection prepares once.
struct Statement {
    const char* name;
    std::string sql;
};
const std::vector<Statement>& statements() {
    static const std::vector<Statement> all = {
        {"add",
         "INSERT INTO games (name, score, wave, frames, version, created_ms, seed, digest,"
         " start, startkey, timed, rate, pauses, pauseframes, suspends)"
         " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, NULLIF($9, ''), NULLIF($9, ''), $10,"
         " NULLIF($11, 0), NULLIF($12, -1), NULLIF($13, -1), NULLIF($14, -1))"
         " ON CONFLICT DO NOTHING RETURNING id"},
        {"addreplay", "INSERT INTO replays (game_id, body) VALUES ($1, $2)"},
        {"list", std::string("SELECT ") + kColumns +
                     " FROM games WHERE NOT hidden ORDER BY score DESC, id LIMIT $1 OFFSET $2"},
        {"listtimed", std::string("SELECT ") + kColumns +
                          " FROM games WHERE timed AND NOT hidden ORDER BY score DESC, id"
                          " LIMIT $1 OFFSET $2"},
        {"get", std::string("SELECT ") + kColumns + " FROM games WHERE id = $1 AND NOT hidden"},
        {"replay",
         "SELECT r.body FROM replays r JOIN games g ON g.id = r.game_id"
         " WHERE g.id = $1 AND NOT g.hidden"},
        // The entries above one: those of higher scores from the counts, and
        // the earlier ones of its own score from the table's index.
        {"rank",
         "SELECT 1 + coalesce((SELECT sum(n) FROM scorecounts WHERE score > $1), 0)::bigint"
         " + (SELECT count(*) FROM games WHERE NOT hidden AND score = $1 AND id < $2)"},
        {"count", "SELECT visible FROM totals"},
        // Timed entries are few beside the rest: counted from their own index.
        {"ranktimed",
         "SELECT 1 + count(*) FROM games WHERE timed AND NOT hidden"
         " AND (score > $1 OR (score = $1 AND id < $2))"},
        {"counttimed", "SELECT count(*) FROM games WHERE timed AND NOT hidden"},
        {"sethidden", "UPDATE games SET hidden = $2 WHERE id = $1"},
        {"withdigest", "SELECT coalesce(min(id), 0) FROM games WHERE digest = $1"},
        {"holder", "SELECT coalesce(min(id), 0) FROM games WHERE startkey = $1"},
        {"unfilled",
         "SELECT g.id, r.body FROM games g JOIN replays r ON r.game_id = g.id"
         " WHERE g.start IS NULL ORDER BY g.id LIMIT $1"},
        {"fill",
         "UPDATE games SET start = $2,"
         " startkey = CASE WHEN $2 = '' OR EXISTS (SELECT 1 FROM games WHERE startkey = $2)"
         " THEN NULL ELSE $2 END,"
         " rate = NULLIF($3, 0), pauses = NULLIF($4, -1), pauseframes = NULLIF($5, -1),"
         " suspends = NULLIF($6, -1) WHERE id = $1"},
        {"forgetseeds",
         "DELETE FROM seeds WHERE created_ms < $1"
         " AND NOT EXISTS (SELECT 1 FROM games WHERE seed = seeds.token)"},
        {"addseed", "INSERT INTO seeds (token, rng, created_ms) VALUES ($1, $2, $3)"},
        {"seed",
         "SELECT token, rng, created_ms,"
         " EXISTS (SELECT 1 FROM games WHERE seed = seeds.token) FROM seeds WHERE token = $1"},
    };
    return all;
}

Entry toentry(const pqxx::row& r) {
    Entry e;
    e.id = r[0].as<int64_t>();
    e.name = r[1].as<std::string>();
    e.score = r[2].as<int64_t>();
    e.wave = r[3].as<int32_t>();
    e.frames = r[4].as<int64_t>();
    e.version = r[5].as<std::string>();
    e.created_ms = r[6].as<int64_t>();
    e.hidden = r[7].as<bool>();
    e.seed = r[8].as<std::string>();
    e.start = r[9].as<std::string>();
    e.timed = r[10].as<bool>();
    e.rate = r[11].as<int>();
    e.pauses = r[12].as<int>();
    e.pauseframes = r[13].as<int>();
    e.suspends = r[14].as<int>();
    return e;
}

// SQLSTATE classes that mean the connection, not the statement, failed:
// 08 connection exception, 57 operator intervention (the server shutting down).
bool connectionstate(const std::string& state) {
    return state.rfind("08", 0) == 0 || state.rfind("57", 0) == 0;
}

// A URL without a connect timeout gets one, so a database host that vanished
// costs a request seconds, not the kernel's minutes.
std::string withtimeout(const std::string& url) {
    if (url.find("connect_timeout") != std::string::npos) return url;
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "connect_timeout=5";
}

class PgStore final : public Store {
  public:
    explicit PgStore(std::string url) : url_(withtimeout(url)) {
        std::unique_ptr<pqxx::connection> c;
        try {
            c = std::make_unique<pqxx::connection>(url_);
        } catch (const std::exception& e) {
            throw std::runtime_error("cannot connect to the PostgreSQL database: " +
                                     oneline(e.what()));
        }
        migrate(*c);
        prepare(*c);
        idle_.push_back(std::move(c));
        open_ = 1;
    }

    std::optional<Entry> add(const NewEntry& n) override {
        return run([&](pqxx::connection& c) -> std::optional<Entry> {
            pqxx::work w(c);
            const int64_t created = nowms();
            const pqxx::result r =
                w.exec_prepared("add", n.name, n.score, n.wave, n.frames, n.version, created,
                                n.seed, n.digest, n.facts.start, n.timed, n.facts.rate,
                                n.facts.pauses, n.facts.pauseframes, n.facts.suspends);
            // No row: the start is already entered, by this server or another.
            if (r.empty()) return std::nullopt;
            Entry e;
            e.id = r[0][0].as<int64_t>();
            e.created_ms = created;
            // The body as bytes: whatever a comment holds, the download is
            // the file as it was sent.
            w.exec_prepared("addreplay", e.id, pqxx::binarystring(n.replay));
            w.commit();
            e.name = n.name;
            e.score = n.score;
            e.wave = n.wave;
            e.frames = n.frames;
            e.version = n.version;
            e.seed = n.seed;
            e.start = n.facts.start;
            e.timed = n.timed;
            e.rate = n.facts.rate;
            e.pauses = n.facts.pauses;
            e.pauseframes = n.facts.pauseframes;
            e.suspends = n.facts.suspends;
            return e;
        });
    }

    std::vector<Entry> list(int limit, int offset, bool timedonly) override {
        return run([&](pqxx::connection& c) {
            pqxx::nontransaction w(c);
            std::vector<Entry> out;
            for (const auto& row : w.exec_prepared(timedonly ? "listtimed" : "list",
                                                   std::max(limit, 0), std::max(offset, 0)))
                out.push_back(toentry(row));
            return out;
        });
    }

    std::optional<Entry> get(int64_t id) override {
        return run([&](pqxx::connection& c) -> std::optional<Entry> {
            pqxx::nontransaction w(c);
            const pqxx::result r = w.exec_prepared("get", id);
            if (r.empty()) return std::nullopt;
            return toentry(r[0]);
        });
    }

    std::optional<std::string> replay(int64_t id) override {
        return run([&](pqxx::connection& c) -> std::optional<std::string> {
            pqxx::nontransaction w(c);
            const pqxx::result r = w.exec_prepared("replay", id);
            if (r.empty()) return std::nullopt;
            return pqxx::binarystring(r[0][0]).str();
        });
    }

    int64_t rank(const Entry& e, bool timedonly) override {
        return run([&](pqxx::connection& c) {
            pqxx::nontransaction w(c);
            return w.exec_prepared(timedonly ? "ranktimed" : "rank", e.score, e.id)[0][0]
                .as<int64_t>();
        });
    }

    int64_t count(bool timedonly) override {
        return run([&](pqxx::connection& c) {
            pqxx::nontransaction w(c);
            return w.exec_prepared(timedonly ? "counttimed" : "count")[0][0].as<int64_t>();
        });
    }

    bool sethidden(int64_t id, bool hidden) override {
        return run([&](pqxx::connection& c) {
            pqxx::work w(c);
            const pqxx::result r = w.exec_prepared("sethidden", id, hidden);
            w.commit();
            return r.affected_rows() > 0;
        });
    }

    bool healthy() override {
        try {
            return run([](pqxx::connection& c) {
                pqxx::nontransaction w(c);
                w.exec("SELECT 1");
                return true;
            });
        } catch (const StoreUnavailable&) {
            return false;
        }
    }

    std::optional<int64_t> withdigest(const std::string& digest) override {
        return lookup("withdigest", digest);
    }

    std::optional<int64_t> holder(const std::string& start) override {
        return lookup("holder", start);
    }

    std::vector<Unfilled> unfilled(int limit) override {
        return run([&](pqxx::connection& c) {
            pqxx::nontransaction w(c);
            std::vector<Unfilled> out;
            for (const auto& row : w.exec_prepared("unfilled", limit))
                out.push_back(Unfilled{row[0].as<int64_t>(), pqxx::binarystring(row[1]).str()});
            return out;
        });
    }

    void fill(int64_t id, const Facts& f) override {
        run([&](pqxx::connection& c) {
            pqxx::work w(c);
            w.exec_prepared("fill", id, f.start, f.rate, f.pauses, f.pauseframes, f.suspends);
            w.commit();
            return true;
        });
    }

    void addseed(const IssuedSeed& s, int64_t forgetbefore_ms) override {
        run([&](pqxx::connection& c) {
            pqxx::work w(c);
            w.exec_prepared("forgetseeds", forgetbefore_ms);
            w.exec_prepared("addseed", s.token, rnghex(s.rng), s.created_ms);
            w.commit();
            return true;
        });
    }

    std::optional<IssuedSeed> seed(const std::string& token) override {
        return run([&](pqxx::connection& c) -> std::optional<IssuedSeed> {
            pqxx::nontransaction w(c);
            const pqxx::result r = w.exec_prepared("seed", token);
            if (r.empty()) return std::nullopt;
            IssuedSeed s;
            s.token = r[0][0].as<std::string>();
            s.rng = parserng(r[0][1].as<std::string>()).value_or(0);
            s.created_ms = r[0][2].as<int64_t>();
            s.used = r[0][3].as<bool>();
            return s;
        });
    }

  private:
    std::optional<int64_t> lookup(const char* statement, const std::string& key) {
        return run([&](pqxx::connection& c) -> std::optional<int64_t> {
            pqxx::nontransaction w(c);
            const int64_t id = w.exec_prepared(statement, key)[0][0].as<int64_t>();
            return id > 0 ? std::optional(id) : std::nullopt;
        });
    }

    static std::string oneline(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        for (char& ch : s)
            if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
        return s;
    }

    static void migrate(pqxx::connection& c) {
        try {
            pqxx::work w(c);
            w.exec("SELECT pg_advisory_xact_lock(" + std::to_string(kMigrationLock) + ")");
            if (w.exec("SELECT to_regclass('schema_version') IS NULL")[0][0].as<bool>())
                w.exec(
                    "CREATE TABLE schema_version (version integer PRIMARY KEY,"
                    " applied_ms bigint NOT NULL)");
            const int have =
                w.exec("SELECT coalesce(max(version), 0) FROM schema_version")[0][0].as<int>();
            const int know = std::end(kMigrations)[-1].version;
            if (have > know)
                throw std::runtime_error("the database's schema is version " +
                                         std::to_string(have) + ", newer than this server's " +
                                         std::to_string(know) + ": run a newer vexaloid-hall");
            for (const Migration& m : kMigrations) {
                if (m.version <= have) continue;
                w.exec(m.sql);
                w.exec_params("INSERT INTO schema_version (version, applied_ms) VALUES ($1, $2)",
                              m.version, nowms());
            }
            w.commit();
        } catch (const pqxx::failure& e) {
            throw std::runtime_error("cannot set up the PostgreSQL database's tables: " +
                                     oneline(e.what()));
        }
    }

    static void prepare(pqxx::connection& c) {
        for (const Statement& s : statements()) c.prepare(s.name, s.sql);
    }

    // An idle connection with nothing to read: a server that shut down or
    // dropped the connection has written its goodbye or closed the socket. Checking
    // costs one poll() and spares a statement on a dead connection (which
    // libpqxx 6 also answers by leaking the error's result).
    static bool quiet(pqxx::connection& c) {
        pollfd p{c.sock(), POLLIN, 0};
        return p.fd >= 0 && poll(&p, 1, 0) == 0;
    }

    // An idle connection, or a new one while fewer than kPoolMax are open, or
    // the next one given back; StoreUnavailable when none can be had.
    std::pair<std::unique_ptr<pqxx::connection>, bool> take() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            while (!idle_.empty()) {
                auto c = std::move(idle_.back());
                idle_.pop_back();
                if (quiet(*c)) return {std::move(c), true};
                --open_;
            }
            if (open_ < kPoolMax) break;
            if (!freed_.wait_for(lock, kPoolWait,
                                 [this] { return !idle_.empty() || open_ < kPoolMax; }))
                throw StoreUnavailable("every connection to the database is busy");
        }
        ++open_;
        lock.unlock();
        try {
            auto c = std::make_unique<pqxx::connection>(url_);
            prepare(*c);
            return {std::move(c), false};
        } catch (const std::exception& e) {
            giveback(nullptr);
            throw StoreUnavailable("the database cannot be reached: " + oneline(e.what()));
        }
    }

    // Puts a working connection back for the next request; a broken one (or
    // none) only frees its place.
    void giveback(std::unique_ptr<pqxx::connection> c) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (c && c->is_open())
                idle_.push_back(std::move(c));
            else
                --open_;
        }
        freed_.notify_one();
    }

    // After one connection broke, the others (made to the same server) most
    // likely did too: a restarted database drops them all.
    void dropidle() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ -= static_cast<int>(idle_.size());
            idle_.clear();
        }
        freed_.notify_all();
    }

    // Runs f on a connection of its own. A connection that turns out broken is
    // dropped and f runs once more on a new one (nothing was committed on a
    // broken connection); any other failure is StoreUnavailable.
    template <class F>
    auto run(F&& f) -> decltype(f(std::declval<pqxx::connection&>())) {
        for (int attempt = 0;; ++attempt) {
            auto [c, reused] = take();
            bool broken = false, retry = false;
            std::string why;
            try {
                auto result = f(*c);
                giveback(std::move(c));
                return result;
            } catch (const pqxx::in_doubt_error& e) {
                // The commit's answer was lost: a retry could enter the game
                // twice in the API's eyes; the client's retry gets 409 if it
                // did commit.
                broken = true;
                why = e.what();
            } catch (const pqxx::broken_connection& e) {
                broken = retry = true;
                why = e.what();
            } catch (const pqxx::sql_error& e) {
                broken = retry = connectionstate(e.sqlstate()) || !c->is_open();
                why = e.what();
            } catch (const pqxx::failure& e) {
                broken = retry = !c->is_open();
                why = e.what();
            }
            if (broken) c.reset();
            giveback(std::move(c));
            if (broken) dropidle();
            if (!(retry && reused && attempt == 0))
                throw StoreUnavailable("the database failed: " + oneline(why));
        }
    }

    // Connections one server keeps open at most: enough to keep the database
    // busy from every request thread, few enough that a handful of servers
    // stay under PostgreSQL's default of 100 connections.
    static constexpr int kPoolMax = 16;
    static constexpr std::chrono::seconds kPoolWait{5};
    const std::string url_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<pqxx::connection>> idle_;
    int open_ = 0;
};

}  // namespace

std::unique_ptr<Store> openpg(const std::string& url) {
    return std::make_unique<PgStore>(url);
}

}  // namespace hall
