// The hall's entries and their replays, behind one interface so the embedded
// SQLite file and a PostgreSQL server take the same API.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hall {

struct Entry {
    int64_t id = 0;
    std::string name;  // exactly as entered (validated), UTF-8
    int64_t score = 0;
    int32_t wave = 0;
    int64_t frames = 0;
    std::string version;     // the game version that verified it
    int64_t created_ms = 0;  // unix milliseconds, set by the store on insert
    bool hidden = false;
    std::string seed;  // "" or the hall-issued seed token the game was played on
};

struct NewEntry {
    std::string name, version, seed;
    int64_t score = 0;
    int32_t wave = 0;
    int64_t frames = 0;
    std::string digest;  // hex SHA-256 of the replay's canonical form: the duplicate key
    std::string replay;  // the replay text as submitted (served back by GET /api/games/ID.vxr)
};

// A start the hall gave out: a game played from it cannot have been chosen
// among many tries by its player.
struct IssuedSeed {
    std::string token;       // 32 lowercase hex digits, the seed's name
    uint64_t rng = 0;        // the generator's state the game starts from
    int64_t created_ms = 0;  // unix milliseconds
    bool used = false;       // an entry was made from it
};

// Thrown when the database cannot be reached or fails; the API answers 503 with Retry-After.
struct StoreUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Store {
  public:
    virtual ~Store() = default;
    // Inserts entry and replay in one transaction; the duplicate rule is the database's UNIQUE
    // constraint on digest. Returns nullopt for a duplicate (409), else the entry with id/created.
    virtual std::optional<Entry> add(const NewEntry& e) = 0;
    virtual std::vector<Entry> list(int limit, int offset) = 0;  // visible only; score desc, id asc
    virtual std::optional<Entry> get(int64_t id) = 0;            // visible only
    virtual std::optional<std::string> replay(int64_t id) = 0;   // visible only
    // 1 + visible entries with higher score, or equal score and smaller id
    virtual int64_t rank(const Entry& e) = 0;
    virtual int64_t count() = 0;                          // visible entries
    virtual bool sethidden(int64_t id, bool hidden) = 0;  // false: no such id
    virtual bool healthy() = 0;                           // cheap ping
    // Whether a game with this digest is entered, hidden or not: a duplicate is
    // refused before it costs a verification (add() still decides a race).
    virtual bool has(const std::string& digest) = 0;
    // Keeps a newly issued seed, and forgets the unused ones made before
    // forgetbefore_ms (unix milliseconds).
    virtual void addseed(const IssuedSeed& s, int64_t forgetbefore_ms) = 0;
    virtual std::optional<IssuedSeed> seed(const std::string& token) = 0;
};

// "sqlite:PATH", a plain path, or "postgresql://..." / "postgres://..."; throws std::runtime_error
// with a one-line message for an unusable database (the program prints it and exits 2).
std::unique_ptr<Store> openstore(const std::string& url);

}  // namespace hall
