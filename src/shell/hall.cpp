/*
 * Connects the game to a hall of fame server. It checks and reads the hall's settings from
 * hall.cfg, builds request addresses, and picks fields out of JSON answers by plain text search.
 * enterfile enters one replay file through a blocking exchange and prints the outcome. HallPlay
 * does the same from inside the game without blocking: startgame asks for a timed start at the
 * click that begins a game, and the recorder's onkept hands each kept replay to kept, which queues
 * it. step then sends the queue's front one at a time, answered moves through the entering,
 * looking and listing stages, and retry spaces out resends.
 */
#include "shell/hall.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/paths.h"
#include "shell/game.h"
#include "shell/recorder.h"
#include "shell/replay.h"

namespace vx {

namespace {

// The time the page allows a timed start to come; past it the game plays
// from its own start.
constexpr uint32_t kSeedWaitMs = 2000;
// Waits before sending again when the hall is busy or cannot be reached:
// doubled each time, up to five minutes.
constexpr int kFirstBackoff = 5, kLastBackoff = 300;
// Room for a request's address and body path. The longest entry address fits: a 512-character hall
// address, then "/api/games?name=" (16), then a 16-character name of four-byte characters
// percent-encoded to 192, then "&seed=" and 32 digits (38), which makes 758.
constexpr size_t kUrlRoom = 1024;

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The value of a key in a JSON object: where it starts, or npos.
size_t valueat(const std::string& body, const char* key) {
    const std::string k = std::string("\"") + key + "\"";
    size_t at = body.find(k);
    if (at == std::string::npos) return at;
    at = body.find_first_not_of(" \t\r\n", at + k.size());
    if (at == std::string::npos || body[at] != ':') return std::string::npos;
    return body.find_first_not_of(" \t\r\n", at + 1);
}

// Appends s with the unreserved characters kept as they are and every other byte as %XX in
// capitals: a space becomes %20, and "ë" (two bytes in UTF-8) becomes %C3%AB.
void percentencode(std::string& out, const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

// True only for exactly n lowercase hex digits followed by the terminator: with n 4, "ab12"
// passes, but "AB12" and "ab123" do not.
bool ishex(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i])) ||
            std::isupper(static_cast<unsigned char>(s[i])))
            return false;
    return s[n] == '\0';
}

}  // namespace

std::optional<std::string> hallurlerror(const std::string& url) {
    const char* scheme = url.rfind("http://", 0) == 0    ? "http://"
                         : url.rfind("https://", 0) == 0 ? "https://"
                                                         : nullptr;
    if (!scheme) return "the hall's address must begin with http:// or https://";
    if (url.size() > 512) return "the hall's address is longer than 512 characters";
    const std::string rest = url.substr(std::strlen(scheme));
    const size_t host = rest.find('/');
    if (rest.empty() || host == 0) return "the hall's address names no host";
    for (unsigned char c : url)
        if (c <= ' ' || c >= 127 || c == '?' || c == '#' || c == '"' || c == '\\')
            return "the hall's address holds a character an address cannot (spaces, ?, # ...)";
    return std::nullopt;
}

// Checks the trimmed name. Each UTF-8 sequence must be whole, judged by its lead byte (0xxxxxxx
// one byte, 110xxxxx two, 1110xxxx three, 11110xxx four, anything else fails). ASCII is limited to
// the listed characters, while longer sequences pass. The limit counts characters, not bytes, so
// "Zoë" is 3 of the 16 though it takes 4 bytes.
std::optional<std::string> hallnameerror(const std::string& raw) {
    const std::string name = trim(raw);
    if (name.empty()) return "the name is empty";
    size_t letters = 0;
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > name.size()) return "the name is not valid UTF-8";
        for (int k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(name[i + k]) >> 6) != 2)
                return "the name is not valid UTF-8";
        if (len == 1 && !std::isalnum(c) && c != ' ' && c != '-' && c != '_' && c != '.')
            return "the name may hold letters, digits, spaces, '-', '_' and '.' only";
        i += len;
        ++letters;
    }
    if (letters > 16) return "the name is longer than 16 characters";
    return std::nullopt;
}

std::string hallurl(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// hall.cfg sits in the settings file's folder: "cfg/vx.cfg" gives "cfg/hall.cfg" and "vx.cfg"
// gives "hall.cfg". An empty settings path, as the page sets, gives "", which readhallcfg reads as
// no file.
std::string hallcfgpath(const Paths& p) {
    if (p.settings.empty()) return "";
    const size_t slash = p.settings.rfind('/');
    return (slash == std::string::npos ? std::string() : p.settings.substr(0, slash + 1)) +
           "hall.cfg";
}

// Returns settings, empty when no hall is set, or nothing with error filled in. No path or a
// missing file means no hall. An error comes from any other read failure, from a key other than
// hall or name, or when only one of the two is given. A key given twice keeps its last value.
std::optional<HallSettings> readhallcfg(const std::string& path, std::string& error) {
    HallSettings s;
    if (path.empty()) return s;
    int err = 0;
    auto bytes = files::readall(path, 64 << 10, &err);
    if (!bytes) {
        if (err == ENOENT) return s;
        error = path + ": " + std::strerror(err);
        return std::nullopt;
    }
    const std::string text(bytes->begin(), bytes->end());
    size_t at = 0;
    for (int n = 1; at < text.size(); ++n) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = trim(text.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        const std::string key = eq == std::string::npos ? line : trim(line.substr(0, eq));
        const std::string value = eq == std::string::npos ? "" : trim(line.substr(eq + 1));
        if (key == "hall") {
            s.url = value;
        } else if (key == "name") {
            s.name = value;
        } else {
            error = path + ":" + std::to_string(n) + ": '" + key +
                    "' is not a setting (hall = URL and name = NAME are)";
            return std::nullopt;
        }
    }
    if (s.url.empty() && s.name.empty()) return s;
    auto why = s.url.empty()    ? std::optional<std::string>("no hall = URL line")
               : s.name.empty() ? std::optional<std::string>("no name = NAME line")
                                : hallurlerror(s.url);
    if (!why) why = hallnameerror(s.name);
    if (why) {
        error = path + ": " + *why;
        return std::nullopt;
    }
    s.url = hallurl(s.url);
    s.name = trim(s.name);
    return s;
}

// The seed a kept game's file name carries, or "". The name must end in ".seed-", 32 lowercase hex
// digits and ".vxr", with nothing after. For "a.seed-<32 digits>.vxr", at is 1, the digits start
// at 7 and ".vxr" at 39.
std::string seedoffile(const std::string& file) {
    const size_t at = file.rfind(".seed-");
    if (at == std::string::npos || file.size() < at + 6 + 32) return "";
    const std::string seed = file.substr(at + 6, 32);
    return ishex(seed.c_str(), 32) && file.compare(at + 38, std::string::npos, ".vxr") == 0 ? seed
                                                                                            : "";
}

std::string entryurl(const HallSettings& s, const std::string& seed) {
    std::string u;
    u.reserve(kUrlRoom);
    u = s.url + "/api/games?name=";
    percentencode(u, s.name);
    if (!seed.empty()) u += "&seed=" + seed;
    return u;
}

// Reads a base-10 integer where the key's value starts. A value with no digits there, such as a
// quoted string, gives nothing, and 12.5 gives 12.
std::optional<long long> jsonnumber(const std::string& body, const char* key) {
    const size_t at = valueat(body, key);
    if (at == std::string::npos) return std::nullopt;
    char* end = nullptr;
    const long long v = std::strtoll(body.c_str() + at, &end, 10);
    if (end == body.c_str() + at) return std::nullopt;
    return v;
}

std::optional<bool> jsonbool(const std::string& body, const char* key) {
    const size_t at = valueat(body, key);
    if (at == std::string::npos) return std::nullopt;
    if (body.compare(at, 4, "true") == 0) return true;
    if (body.compare(at, 5, "false") == 0) return false;
    return std::nullopt;
}

bool jsonstring(const std::string& body, const char* key, char* out, size_t n) {
    size_t at = valueat(body, key);
    if (at == std::string::npos || body[at] != '"' || n == 0) return false;
    size_t w = 0;
    for (++at; at < body.size() && body[at] != '"'; ++at) {
        char c = body[at];
        if (c == '\\' && at + 1 < body.size()) {
            c = body[++at];
            if (c == 'n' || c == 't' || c == 'r') c = ' ';
            if (c == 'u') {
                at += 4;  // a character the line's font has no picture of
                c = '?';
            }
        }
        if (w + 1 < n) out[w++] = c;
    }
    out[w] = '\0';
    return true;
}

// 201 means entered and 409 means entered before. No answer at all (0), 429 and any 5xx are worth
// sending again later. Every other status, 200 included, is a refusal.
Entered entryoutcome(int status) {
    if (status == 201) return Entered::yes;
    if (status == 409) return Entered::already;
    if (status == 0 || status == 429 || status == 503 || status >= 500) return Entered::later;
    return Entered::refused;
}

namespace {

// "rank 12 of 340, timed" from the entry's rank and a one-entry listing.
void rankwords(char* out, size_t n, long long rank, const HttpAnswer* listing, long long id) {
    // w holds the length snprintf wanted, so after a cut-off line the room left is clamped at zero
    // and nothing more is written. The total is added only from a 200 listing. Timed or untimed is
    // added only when the listing's first id is this entry's.
    int w = std::snprintf(out, n, "rank %lld", rank);
    if (!listing || listing->status != 200 || w < 0) return;
    if (auto total = jsonnumber(listing->body, "total"))
        w += std::snprintf(out + w, n - std::min(n, size_t(w)), " of %lld", *total);
    if (jsonnumber(listing->body, "id") != id) return;
    if (auto timed = jsonbool(listing->body, "timed"))
        std::snprintf(out + w, n - std::min(n, size_t(w)), *timed ? ", timed" : ", untimed");
}

// The one-entry page holding the given rank: rank 12 gives offset 11, and a rank of 0 or less
// gives offset 0.
std::string listingurl(const HallSettings& s, long long rank) {
    return s.url + "/api/games?limit=1&offset=" + std::to_string(std::max(0LL, rank - 1));
}

}  // namespace

// Enters one replay file, waiting on each answer through exchange. Returns 0 when entered or
// entered before, 1 when refused, and 2 when the file is missing or the hall is busy or out of
// reach. The seed comes from the file's name, and a rank is turned into words with one more
// request.
int enterfile(const HallSettings& s, const std::string& file,
              const std::function<HttpAnswer(const HttpRequest&)>& exchange) {
    if (!files::exists(file)) {
        std::fprintf(stderr, "vexaloid: cannot read %s\n", file.c_str());
        return 2;
    }
    HttpRequest r;
    r.post = true;
    r.url = entryurl(s, seedoffile(file));
    r.bodyfile = file;
    r.timeoutms = 120000;
    const HttpAnswer a = exchange(r);
    char why[200] = "";
    jsonstring(a.body, "error", why, sizeof why);
    const long long id = jsonnumber(a.body, "id").value_or(0);
    const Entered e = entryoutcome(a.status);
    if (e == Entered::later) {
        if (a.status == 0)
            std::fprintf(stderr,
                         "vexaloid: not entered: the hall of fame at %s cannot be reached (%s)\n",
                         s.url.c_str(), a.error.c_str());
        else
            std::printf("not entered: the hall of fame is busy (%s); try again in %d seconds\n",
                        why[0] ? why : "no reason given", std::max(a.retryafter, 1));
        return 2;
    }
    if (e == Entered::refused) {
        std::printf("refused: %s\n",
                    why[0] ? why : ("the hall answered " + std::to_string(a.status)).c_str());
        return 1;
    }
    long long rank = jsonnumber(a.body, "rank").value_or(0);
    // A game entered before brings its entry's id. The entry itself is asked for its rank, which
    // replaces any rank this answer gave.
    if (e == Entered::already && id > 0) {
        HttpRequest g;
        g.url = s.url + "/api/games/" + std::to_string(id);
        rank = jsonnumber(exchange(g).body, "rank").value_or(0);
    }
    char words[120] = "";
    if (rank > 0) {
        HttpRequest l;
        l.url = listingurl(s, rank);
        const HttpAnswer listing = exchange(l);
        rankwords(words, sizeof words, rank, &listing, id);
    }
    if (e == Entered::yes)
        std::printf("entered: %s (entry %lld)\n", words, id);
    else if (id > 0)
        std::printf("already entered: %s (entry %lld)\n", rank > 0 ? words : "in the hall", id);
    else
        std::printf("already entered: %s\n", why[0] ? why : "this game is in the hall");
    return 0;
}

// The seed request is built once: a POST to /api/seeds with 10 s allowed. Games left in the
// pending folder (.vxr names not starting with '.') are queued in name order. onkept captures
// this, so this object must stay alive and in place while the recorder can keep a game.
HallPlay::HallPlay(Game& g, HallSettings s, HttpClient& seeds, HttpClient& entries, Recorder& rec,
                   std::string pending)
    : g_(g),
      s_(std::move(s)),
      seeds_(seeds),
      entries_(entries),
      rec_(rec),
      pending_(std::move(pending)) {
    seedreq_.post = true;
    seedreq_.url = s_.url + "/api/seeds";
    seedreq_.timeoutms = 10000;
    // Room made now, so that sending a game later allocates nothing in the frame loop.
    req_.url.reserve(kUrlRoom);
    req_.bodyfile.reserve(kUrlRoom);
    for (HttpAnswer* a : {&seedans_, &ans_}) {
        a->body.reserve(4096);
        a->error.reserve(256);
    }
    queue_.reserve(64);
    for (std::string& n : files::listfolder(pending_))
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".vxr") == 0 && n[0] != '.')
            queue_.push_back(std::move(n));
    std::sort(queue_.begin(), queue_.end());
    if (!queue_.empty())
        say("Hall of fame: %zu game%s to enter", queue_.size(), queue_.size() == 1 ? "" : "s");
    rec_.onkept = [this](const std::string& file) { kept(file); };
}

// Formats into line_, cut to its size, and writes the same line to the error stream after the
// program's name.
void HallPlay::say(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line_.data(), line_.size(), fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "%s: %s\n", g_.program, line_.data());
}

// Polled with whether this input is the click that starts a game; returns true when the game may
// start. A click sends the seed request and returns false. Later calls return true once the answer
// is in, or once 2000 ms pass without one, and false meanwhile. The start is timed only for a 201
// answer carrying a 32-digit lowercase seed and a readable rng.
bool HallPlay::startgame(bool clicked) {
    if (!asking_) {
        if (!clicked) return false;
        // The hall times the game from the moment it gives the start out. A
        // request still under way (a hall slow to answer) is waited for instead.
        if (!seeds_.busy()) seeds_.start(seedreq_);
        asking_ = true;
        asked_ = g_.pf.millisecs();
        std::snprintf(line_.data(), line_.size(), "Hall of fame: asking for a timed start");
        return false;
    }
    if (seeds_.finished(seedans_)) {
        asking_ = false;
        std::optional<uint64_t> rng;
        char rngtext[24] = "";
        if (seedans_.status == 201 &&
            jsonstring(seedans_.body, "seed", seed_.data(), seed_.size()) &&
            ishex(seed_.data(), 32) && jsonstring(seedans_.body, "rng", rngtext, sizeof rngtext))
            rng = parserngtext(rngtext);
        if (rng) {
            rec_.startnextfrom(*rng);
            gameseed_ = seed_;
            std::snprintf(line_.data(), line_.size(), "Hall of fame: a timed start");
            return true;
        }
        char why[120] = "";
        if (!jsonstring(seedans_.body, "error", why, sizeof why))
            std::snprintf(why, sizeof why, "%s",
                          seedans_.status ? "no start in its answer" : seedans_.error.c_str());
        gameseed_[0] = '\0';
        say("Hall of fame: no timed start (%s); this game plays from its own start, untimed", why);
        return true;
    }
    if (g_.pf.millisecs() - asked_ < kSeedWaitMs) return false;
    // No answer in time (the late one is dropped), or a request still under way.
    asking_ = false;
    gameseed_[0] = '\0';
    say("Hall of fame: no timed start within 2 s; this game plays from its own start, untimed");
    return true;
}

// Receives each replay the recorder keeps. After a timed start, ".seed-" and the 32 digits go
// before the name's last four characters, so "x.vxr" becomes "x.seed-<digits>.vxr". The file is
// then linked into the pending folder, queued, and made due at once, with the backoff reset.
void HallPlay::kept(const std::string& file) {
    // The frame that ends a game loads the title's music: its few allocations go with it.
    const size_t slash = file.rfind('/');
    std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
    if (gameseed_[0]) name.insert(name.size() - 4, std::string(".seed-") + gameseed_.data());
    gameseed_[0] = '\0';
    if (auto err = files::makefolders(pending_))
        return say("Hall of fame: not kept to enter: %s", err->c_str());
    if (auto err = files::linkfile(file, pending_ + "/" + name))
        return say("Hall of fame: not kept to enter: %s", err->c_str());
    queue_.push_back(std::move(name));
    backoff_ = 0;
    nextsend_ = g_.pf.millisecs();
}

void HallPlay::step() {
    // A timed start that came too late is dropped.
    if (!asking_ && seeds_.finished(seedans_)) seedans_.status = 0;
    if (entries_.finished(ans_)) answered();
    // One game is in flight at a time. A send needs the idle stage, a non-empty queue, and
    // nextsend_ reached; reading the difference as signed keeps the test right when the
    // millisecond count wraps.
    if (stage_ == Stage::idle && !queue_.empty() &&
        static_cast<int32_t>(g_.pf.millisecs() - nextsend_) >= 0)
        sendnext();
}

// Builds the entry request inside the strings reserved at construction. The seed is added only
// when ".seed-" is followed by exactly 32 characters and the four-character extension, so the
// name's length is at + 6 + 32 + 4. If the start fails, the stage stays idle and the next step
// tries again.
void HallPlay::sendnext() {
    const std::string& name = queue_.front();
    req_.post = true;
    req_.timeoutms = 120000;
    req_.bodyfile.assign(pending_).append("/").append(name);
    req_.url.assign(s_.url).append("/api/games?name=");
    percentencode(req_.url, s_.name);
    // The seed's name sits in the file's name: ".seed-" and 32 digits before ".vxr".
    const size_t at = name.rfind(".seed-");
    sentseed_ = at != std::string::npos && name.size() == at + 42;
    if (sentseed_) req_.url.append("&seed=").append(name, at + 6, 32);
    if (entries_.start(req_)) stage_ = Stage::entering;
}

// The front game stays queued; backoff_ keeps this wait so that the next doubling starts from it.
void HallPlay::retry(int seconds, const char* why) {
    backoff_ = seconds;
    nextsend_ = g_.pf.millisecs() + static_cast<uint32_t>(seconds) * 1000;
    stage_ = Stage::idle;
    say("Hall of fame: %s; the game is kept and sent again in %d s", why, seconds);
}

// The game in front of the queue is done with: entered, entered before, or refused.
void HallPlay::done() {
    // req_.bodyfile still names the file that was sent, so the pending copy removed is the one
    // just answered.
    files::removefile(req_.bodyfile);
    if (!queue_.empty()) queue_.erase(queue_.begin());
    stage_ = Stage::idle;
    backoff_ = 0;
}

// Asks for the one-entry listing at rank. If the request cannot start, the stage goes back to idle
// and no rank line is said.
void HallPlay::list(long long rank) {
    rank_ = rank;
    req_.post = false;
    req_.timeoutms = 10000;
    char u[64];
    std::snprintf(u, sizeof u, "/api/games?limit=1&offset=%lld", std::max(0LL, rank - 1));
    req_.url.assign(s_.url).append(u);
    stage_ = entries_.start(req_) ? Stage::listing : Stage::idle;
}

void HallPlay::answered() {
    char why[120] = "";
    char words[100] = "";
    switch (stage_) {
        case Stage::entering: {
            jsonstring(ans_.body, "error", why, sizeof why);
            const Entered e = entryoutcome(ans_.status);
            if (e == Entered::later) {
                // The wait before resending is the hall's retry-after when it gives one, capped at
                // 300 s. Otherwise the last wait is doubled within 5 to 300 s: after 0 it is 5,
                // after 5 it is 10, after 160 it is 300.
                const int next = ans_.retryafter > 0
                                     ? std::min(ans_.retryafter, kLastBackoff)
                                     : std::clamp(backoff_ * 2, kFirstBackoff, kLastBackoff);
                char reason[160];
                if (ans_.status == 0)
                    std::snprintf(reason, sizeof reason, "cannot be reached (%s)",
                                  ans_.error.c_str());
                else
                    std::snprintf(reason, sizeof reason, "busy (%s)",
                                  why[0] ? why : "no reason given");
                return retry(next, reason);
            }
            // The front file is renamed without its ".seed-" part and stays at the front, to go
            // untimed at the next step with no wait. If the rename fails, the queue keeps the old
            // name.
            if (e == Entered::refused && sentseed_ && std::strstr(why, "seed")) {
                // A start the hall no longer knows (a day old): the game goes in untimed.
                const size_t at = queue_.front().rfind(".seed-");
                std::string plain = queue_.front().substr(0, at) + ".vxr";
                if (!std::rename(req_.bodyfile.c_str(), (pending_ + "/" + plain).c_str()))
                    queue_.front() = std::move(plain);
                stage_ = Stage::idle;
                return;
            }
            id_ = jsonnumber(ans_.body, "id").value_or(0);
            wasalready_ = e == Entered::already;
            if (e == Entered::refused) {
                done();
                if (!why[0]) std::snprintf(why, sizeof why, "the hall answered %d", ans_.status);
                return say("Hall of fame: refused: %s", why);
            }
            const long long rank = jsonnumber(ans_.body, "rank").value_or(0);
            // The pending file is removed before the rank is asked, so a failed rank request
            // cannot bring the entered game back.
            done();
            if (rank > 0) return list(rank);
            if (wasalready_ && id_ > 0) {
                // The hall names the entry that holds this game: its rank is asked.
                char u[64];
                std::snprintf(u, sizeof u, "/api/games/%lld", id_);
                req_.post = false;
                req_.url.assign(s_.url).append(u);
                stage_ = entries_.start(req_) ? Stage::looking : Stage::idle;
                return;
            }
            return say("Hall of fame: this game was entered before");
        }
        case Stage::looking: {
            stage_ = Stage::idle;
            const long long rank =
                ans_.status == 200 ? jsonnumber(ans_.body, "rank").value_or(0) : 0;
            if (rank > 0) return list(rank);
            return say("Hall of fame: this game was entered before (entry %lld)", id_);
        }
        case Stage::listing:
            stage_ = Stage::idle;
            rankwords(words, sizeof words, rank_, &ans_, id_);
            return say(wasalready_ ? "Hall of fame: %s (entered before)" : "Hall of fame: %s",
                       words);
        case Stage::idle:
            return;
    }
}

}  // namespace vx
