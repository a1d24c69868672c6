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
    // How the game was played, from the verifying run (-1: not known, for an
    // entry whose replay no longer runs).
    std::string start;   // the start key, 16 hex digits ("" when not known)
    bool timed = false;  // played on a hall seed and arrived in its game's own time
    int rate = 0;        // the frames a second it ran at; 0: the file is older than the record
    int pauses = -1, pauseframes = -1, suspends = -1;
};

// What the verifying run tells of a game beyond its score.
struct Facts {
    std::string start;  // the start key: a game's identity, whatever its file's spelling
    int rate = 0;
    int pauses = -1, pauseframes = -1, suspends = -1;
};

struct NewEntry {
    std::string name, version, seed;
    int64_t score = 0;
    int32_t wave = 0;
    int64_t frames = 0;
    std::string digest;  // hex SHA-256 of the replay's canonical form
    std::string replay;  // the replay text as submitted (served back by GET /api/games/ID.vxr)
    Facts facts;         // facts.start is the duplicate key: one entry per start
    bool timed = false;
};

// An entry made before its facts were kept: its replay is run again for them.
struct Unfilled {
    int64_t id = 0;
    std::string replay;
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
    // constraints on the start key (and the digest, and the seed). Returns nullopt for a
    // duplicate (409), else the entry with id/created.
    virtual std::optional<Entry> add(const NewEntry& e) = 0;
    // Visible only; score desc, id asc; with timedonly, the timed entries alone.
    virtual std::vector<Entry> list(int limit, int offset, bool timedonly = false) = 0;
    virtual std::optional<Entry> get(int64_t id) = 0;           // visible only
    virtual std::optional<std::string> replay(int64_t id) = 0;  // visible only
    // 1 + visible entries with higher score, or equal score and smaller id
    // (among the timed ones with timedonly)
    virtual int64_t rank(const Entry& e, bool timedonly = false) = 0;
    virtual int64_t count(bool timedonly = false) = 0;    // visible entries
    virtual bool sethidden(int64_t id, bool hidden) = 0;  // false: no such id
    virtual bool healthy() = 0;                           // cheap ping
    // A number that changes whenever anyone (this process or another) has
    // written to the database since it was last asked; nullopt when the store
    // cannot tell without a round trip. Answers made from the data are kept
    // while it holds.
    virtual std::optional<uint64_t> version() { return std::nullopt; }
    // The entry, hidden or not, that holds a game with this canonical digest:
    // the same file in another dress is refused before it costs a verification.
    virtual std::optional<int64_t> withdigest(const std::string& digest) = 0;
    // The entry, hidden or not, that holds this start key.
    virtual std::optional<int64_t> holder(const std::string& start) = 0;
    // Entries not yet given their facts, oldest first, and their facts kept:
    // the start key goes to the entry only while no other holds it, so of two
    // old entries of one start the earlier keeps it.
    virtual std::vector<Unfilled> unfilled(int limit) = 0;
    virtual void fill(int64_t id, const Facts& f) = 0;
    // Keeps a newly issued seed, and forgets the unused ones made before
    // forgetbefore_ms (unix milliseconds).
    virtual void addseed(const IssuedSeed& s, int64_t forgetbefore_ms) = 0;
    virtual std::optional<IssuedSeed> seed(const std::string& token) = 0;
};

// "sqlite:PATH", a plain path, or "postgresql://..." / "postgres://..."; throws std::runtime_error
// with a one-line message for an unusable database (the program prints it and exits 2).
std::unique_ptr<Store> openstore(const std::string& url);

}  // namespace hall
