#include "hall/api.h"

#include <sys/random.h>

#include <cerrno>
#include <charconv>
#include <nlohmann/json.hpp>

#include "hall/canon.h"
#include "hall/entryjson.h"
#include "hall/gunzip.h"
#include "hall/http.h"
#include "hall/names.h"
#include "hall/page.h"
#include "hall/stores.h"

namespace hall {
namespace {

using http::Request;
using http::Response;
using nlohmann::json;

constexpr int kRetryStore = 5;  // seconds a client waits after the store failed
// A seed is good for a day: long enough for any game, short enough that the
// unplayed ones can be forgotten.
constexpr int64_t kSeedLifeMs = 24 * 3600 * 1000LL;

// JSON of any text: bytes that are not UTF-8 (echoed from a file) become U+FFFD.
std::string dump(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

void sendjson(Response& res, int status, const json& j) {
    res.status = status;
    res.set_content(dump(j), "application/json; charset=utf-8");
}

void sendbody(Response& res, int status, std::string body) {
    res.status = status;
    res.set_content(std::move(body), "application/json; charset=utf-8");
}

void senderror(Response& res, int status, const std::string& why, int retryafter = 0) {
    if (retryafter > 0) res.set_header("Retry-After", std::to_string(retryafter));
    sendjson(res, status, json{{"error", why}});
}

// A second game of an entered start, named by the entry that holds it.
void sendheld(Response& res, int64_t id) {
    sendjson(res, 409, json{{"error", "this game's start is already in the hall"}, {"id", id}});
}

// A whole number in [lo, hi] from the query, fallback when absent.
std::optional<int64_t> queryint(const Request& req, const char* key, int64_t fallback, int64_t lo,
                                int64_t hi) {
    if (!req.has_param(key)) return fallback;
    const std::string v = req.get_param_value(key);
    int64_t n = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size() || n < lo || n > hi)
        return std::nullopt;
    return n;
}

std::optional<int64_t> pathid(const Request& req) {
    const std::string v = req.matches[1];
    int64_t n = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return std::nullopt;
    return n;
}

std::string lowercase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Runs a handler; a store that fails answers 503 and the client tries again.
template <class F>
auto guarded(F f) {
    return [f](const Request& req, Response& res) {
        try {
            f(req, res);
        } catch (const StoreUnavailable&) {
            res.headers.clear();
            senderror(res, 503, "the hall's database is unavailable", kRetryStore);
        }
    };
}

// A seed's name: 32 lowercase hex digits.
bool seedtoken(const std::string& s) {
    if (s.size() != 32) return false;
    for (char ch : s)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
    return true;
}

// Bytes from the kernel's generator: a seed's name and its start cannot be guessed.
void randombytes(void* out, size_t n) {
    auto* p = static_cast<unsigned char*>(out);
    while (n > 0) {
        const ssize_t got = getrandom(p, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("no random bytes");
        }
        p += got;
        n -= static_cast<size_t>(got);
    }
}

// The request's Content-Encoding, lowercase, its headers joined.
std::string encodingof(const Request& req) {
    std::string encoding;
    for (size_t i = 0, n = req.get_header_value_count("Content-Encoding"); i < n; ++i)
        encoding += (i ? ", " : "") + lowercase(req.get_header_value("Content-Encoding", i));
    return encoding;
}

bool gzipencoding(const std::string& encoding) {
    return encoding == "gzip" || encoding == "x-gzip";
}

// The refusals a submission's line and headers decide: a bad name or seed, an
// encoding not taken.
bool refusedearly(const Request& req, Response& res) {
    std::string why;
    if (!cleanname(req.get_param_value("name"), why)) return senderror(res, 400, why), true;
    const std::string seed = req.get_param_value("seed");
    if (!seed.empty() && !seedtoken(seed))
        return senderror(res, 400, "a hall seed is 32 hex digits"), true;
    const std::string encoding = encodingof(req);
    if (!gzipencoding(encoding) && !encoding.empty() && encoding != "identity") {
        res.set_header("Accept-Encoding", "gzip");
        senderror(res, 415,
                  "the replay is taken plain or with Content-Encoding gzip, not " +
                      encoding.substr(0, 40));
        return true;
    }
    return false;
}

IssuedSeed newseed() {
    unsigned char name[16];
    randombytes(name, sizeof name);
    IssuedSeed s;
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char b : name) {
        s.token += kHex[b >> 4];
        s.token += kHex[b & 15];
    }
    randombytes(&s.rng, sizeof s.rng);
    s.created_ms = nowms();
    return s;
}

}  // namespace

Api::Api(Store& store, Verifier& verifier, ApiConfig config)
    : store_(store),
      verifier_(verifier),
      config_(std::move(config)),
      posts_(config_.postperminute, config_.postburst),
      seeds_(config_.seedsperminute, config_.seedsperminute) {}

std::string Api::address(const Request& req) const {
    if (config_.trustproxy && (req.remote_addr == "127.0.0.1" || req.remote_addr == "::1") &&
        req.has_header("X-Real-IP"))
        return req.get_header_value("X-Real-IP");
    return req.remote_addr;
}

void Api::precheck(const Request& req, Response& res) {
    if (const int wait = posts_.take(address(req)))
        return senderror(res, 429, "too many submissions from this address", wait);
    if (refusedearly(req, res)) return;
    // Past 1 MiB as announced: refused unread, and the connection not used again.
    const std::string length = req.get_header_value("Content-Length");
    if (length.size() > 7 || (!length.empty() && std::stoull(length) > kBodyMax)) {
        res.set_header("Connection", "close");
        senderror(res, 413,
                  gzipencoding(encodingof(req))
                      ? "the gzipped replay is larger than 1 MiB"
                      : "the replay is larger than 1 MiB (send it gzipped, with "
                        "Content-Encoding: gzip)");
    }
}

void Api::submit(const Request& req, Response& res, const http::ContentReader& reader) {
    const int64_t arrived = nowms();  // a game on a hall seed is timed by it
    // The server has read the body (at most 1 MiB as sent) after precheck: a
    // refusal here reads nothing more.
    if (refusedearly(req, res)) return;
    const bool gzipped = gzipencoding(encodingof(req));
    std::string why;
    const std::optional<std::string> name = cleanname(req.get_param_value("name"), why);
    const std::string seed = req.get_param_value("seed");
    std::optional<Gunzip> gunzip;
    if (gzipped) gunzip.emplace(kInflatedMax);
    std::string body;
    size_t sent = 0;
    bool toolarge = false;
    const bool read = reader([&](const char* data, size_t len) {
        if ((sent += len) > kBodyMax) return toolarge = true, false;
        // A stream that fails is read on to its end (at most 1 MiB, not
        // inflated), so that its answer reaches a client still sending.
        if (gunzip)
            gunzip->feed(data, len, body);
        else
            body.append(data, len);
        return true;
    });
    if (toolarge) res.set_header("Connection", "close");
    if (toolarge)
        return senderror(res, 413,
                         gzipped ? "the gzipped replay is larger than 1 MiB"
                                 : "the replay is larger than 1 MiB (send it gzipped, with "
                                   "Content-Encoding: gzip)");
    if (!read) return senderror(res, 400, "the replay could not be read");
    if (gunzip && !gunzip->finish()) {
        if (gunzip->toolarge())
            return senderror(res, 413,
                             gunzip->why() + ", more than an hour's game of the busiest play");
        return senderror(res, 400, gunzip->why());
    }
    if (body.empty()) return senderror(res, 422, "the replay is empty");
    const Canon canon = canonical(body);
    if (canon.endframe > verifier_.limits().maxframes)
        return senderror(res, 422,
                         "too long: " + std::to_string(canon.endframe) +
                             " frames, the hall takes games of up to " +
                             std::to_string(verifier_.limits().maxframes));
    // A game's check lines come every 60 frames: a claimed length without
    // them is refused before a frame of it is run.
    if (canon.endframe > 0 && canon.checks + 2 < canon.endframe / 60)
        return senderror(res, 422,
                         "the replay has " + std::to_string(canon.checks) + " check lines for " +
                             std::to_string(canon.endframe) + " frames (one every 60 frames)");
    // The store is asked before the verification is paid for: a duplicate, a
    // spent seed or a database that is down costs a lookup, not a run.
    if (const auto held = store_.withdigest(canon.digest)) return sendheld(res, *held);
    std::optional<IssuedSeed> s;
    if (!seed.empty()) {
        s = store_.seed(seed);
        if (!s || s->created_ms < nowms() - kSeedLifeMs)
            return senderror(res, 422, "no such hall seed (a seed is good for a day)");
        if (s->used) return senderror(res, 409, "this hall seed has been played already");
        if (parserng(canon.rng) != s->rng)
            return senderror(res, 422, "the game did not start from its hall seed");
    }
    const Verdict v = verifier_.verify(body, canon.endframe);
    switch (v.kind) {
        case Verdict::ok:
            break;
        case Verdict::refused:
            return senderror(res, 422, v.why);
        case Verdict::busy:
            return senderror(res, 503, v.why, 2);
        case Verdict::broken:
            return senderror(res, 503, v.why, kRetryStore);
    }
    // Played slower than the game runs (a frame cap, a frozen or hidden page),
    // or sent long after: entered, untimed.
    const Timing timing =
        s ? judgetiming(s->created_ms, arrived, v.frames, config_.allowance) : Timing{};
    if (timing.earlyms > 0)
        return senderror(res, 422,
                         "the game arrived " + std::to_string(timing.earlyms) +
                             " ms before it could have been played from its hall seed: it was "
                             "not played in real time");
    NewEntry n;
    n.name = *name;
    n.facts = v.facts;
    n.timed = timing.timed;
    n.version = config_.version;
    n.seed = seed;
    n.score = v.score;
    n.wave = v.wave;
    n.frames = v.frames;
    n.digest = canon.digest;
    n.replay = std::move(body);
    const std::optional<Entry> e = store_.add(n);
    if (!e) {
        if (const auto held = store_.holder(n.facts.start)) return sendheld(res, *held);
        if (const auto held = store_.withdigest(n.digest)) return sendheld(res, *held);
        return senderror(res, 409, "this hall seed has been played already");
    }
    std::string answer;
    appendentry(answer, *e, store_.rank(*e));
    sendbody(res, 201, std::move(answer));
    res.set_header("Location", "/api/games/" + std::to_string(e->id));
}

void Api::mount(http::Server& svr) {
    // The cheap refusals come before the body is read (and before a
    // 100 Continue); the body is taken whatever its type.
    svr.Post(
        "/api/games",
        [this](const Request& req, Response& res, const http::ContentReader& reader) {
            try {
                submit(req, res, reader);
            } catch (const StoreUnavailable&) {
                res.headers.clear();
                senderror(res, 503, "the hall's database is unavailable", kRetryStore);
            }
        },
        [this](const Request& req, Response& res) { precheck(req, res); });

    // A start the player cannot choose: the page plays its next game from it
    // and sends the seed's name with the replay.
    svr.Post("/api/seeds", guarded([this](const Request& req, Response& res) {
                 if (const int wait = seeds_.take(address(req)))
                     return senderror(res, 429, "too many seeds asked from this address", wait);
                 const IssuedSeed s = newseed();
                 store_.addseed(s, s.created_ms - kSeedLifeMs);
                 sendjson(res, 201,
                          json{{"seed", s.token},
                               {"rng", rnghex(s.rng)},
                               {"expires", isodate(s.created_ms + kSeedLifeMs)}});
             }));

    svr.Get("/api/games", guarded([this](const Request& req, Response& res) {
                const auto limit = queryint(req, "limit", 50, 0, kPageMax);
                const auto offset = queryint(req, "offset", 0, 0, INT32_MAX);
                const auto timed = queryint(req, "timed", 0, 0, 1);
                if (!limit || !offset || !timed)
                    return senderror(res, 400,
                                     "limit is 0 to " + std::to_string(kPageMax) +
                                         ", offset a whole number from 0, timed 0 or 1");
                const std::vector<Entry> entries =
                    store_.list(static_cast<int>(*limit), static_cast<int>(*offset), *timed);
                sendbody(res, 200, listingjson(entries, *offset, store_.count(*timed)));
            }),
            [this] { return store_.version(); });

    svr.Get(R"(/api/games/(\d{1,18}))", guarded([this](const Request& req, Response& res) {
                const std::optional<Entry> e = store_.get(pathid(req).value_or(0));
                if (!e) return senderror(res, 404, "no such entry");
                std::string body;
                appendentry(body, *e, store_.rank(*e));
                sendbody(res, 200, std::move(body));
            }));

    svr.Get(R"(/api/games/(\d{1,18})\.vxr)", guarded([this](const Request& req, Response& res) {
                const int64_t id = pathid(req).value_or(0);
                const std::optional<std::string> body = store_.replay(id);
                if (!body) return senderror(res, 404, "no such entry");
                res.set_header("Content-Disposition", "attachment; filename=\"vexaloid-hall-" +
                                                          std::to_string(id) + ".vxr\"");
                res.set_content(*body, "text/plain; charset=utf-8");
            }));

    // The hall's page lives with the web build; the old address leads there.
    svr.Get("/hall.html", [this](const Request&, Response& res) {
        res.set_redirect(config_.site ? "/play/hall.html" : "/", 301);
    });
    // The site's own copy says there is no hall: a page served by a hall asks
    // for it and learns otherwise, a page on a plain server gets the file.
    if (config_.site)
        svr.Get("/play/hall.json", [](const Request&, Response& res) {
            sendjson(res, 200, json{{"hall", true}});
        });

    svr.Get("/api/health", [this](const Request&, Response& res) {
        if (store_.healthy()) return sendjson(res, 200, json{{"ok", true}});
        senderror(res, 503, "the hall's database is unavailable", kRetryStore);
    });

    svr.Get("/", guarded([this](const Request& req, Response& res) {
                constexpr int kPerPage = 100;
                const int64_t offset = queryint(req, "offset", 0, 0, INT32_MAX).value_or(0);
                const std::vector<Entry> entries = store_.list(kPerPage, static_cast<int>(offset));
                res.set_header("Content-Security-Policy",
                               "default-src 'none'; style-src 'unsafe-inline'");
                res.set_content(tablepage(entries, store_.count(), static_cast<int>(offset),
                                          kPerPage, config_.site),
                                "text/html; charset=utf-8");
            }),
            [this] { return store_.version(); });

    // Every error is one line of JSON, the server's own (404, 413) included.
    svr.set_error_handler([](const Request&, Response& res) {
        if (!res.body.empty()) return;
        const char* why = res.status == 404   ? "no such page"
                          : res.status == 413 ? "the replay is larger than 1 MiB"
                          : res.status == 400 ? "bad request"
                                              : "the request failed";
        senderror(res, res.status, why);
    });
    svr.set_exception_handler([](const Request&, Response& res, std::exception_ptr) {
        senderror(res, 500, "the server failed on this request");
    });
    svr.set_post_routing_handler(
        [](const Request&, Response& res) { res.set_header("X-Content-Type-Options", "nosniff"); });
}

}  // namespace hall
