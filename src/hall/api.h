// The hall's HTTP answers: submissions verified into entries, the table as
// JSON and as a page, each entry's replay as a download.
#pragma once

#include <functional>
#include <string>

#include "hall/ratelimit.h"
#include "hall/store.h"
#include "hall/timing.h"
#include "hall/verify.h"

namespace hall::http {
class Server;
struct Request;
struct Response;
}  // namespace hall::http

namespace hall {

constexpr size_t kBodyMax = 1 << 20;  // the largest body taken, as sent
// The most a gzipped replay may inflate to. The hall's longest game is an hour
// (216,000 frames); at the busiest a frame takes a move, a press and a release
// (20 + 20 + 22 bytes at most) and a sixtieth of a check line (53): 63 bytes,
// 13.6 MB an hour, with the header's 5 KB. A player moving all the time
// writes about 17 bytes a frame, the autopilot 33.
constexpr size_t kInflatedMax = 16 << 20;
constexpr int kPageMax = 500;  // the most entries one listing gives

struct ApiConfig {
    std::string version;  // the game's version, recorded with every entry it verifies
    double postperminute = 6, postburst = 12;  // submissions an address may make
    double seedsperminute = 30;                // seeds an address may ask for, in bursts of as many
    // Take the address from X-Real-IP when a loopback peer sends one.
    bool trustproxy = false;
    Allowance allowance;  // of a timed game
    bool site = false;    // the web build is served under /play/
};

class Api {
  public:
    Api(Store& store, Verifier& verifier, ApiConfig config);
    void mount(http::Server& server);

  private:
    // POST /api/games: a replay verified into an entry.
    void submit(const http::Request& req, http::Response& res,
                const std::function<bool(const std::function<bool(const char*, size_t)>&)>& reader);
    // The refusals a submission gets before its body is read: its address's
    // rate, its name, its seed, its encoding.
    void precheck(const http::Request& req, http::Response& res);

    // The client's address: the proxy's X-Real-IP when it is trusted.
    std::string address(const http::Request& req) const;

    Store& store_;
    Verifier& verifier_;
    ApiConfig config_;
    RateLimit posts_, seeds_;
};

}  // namespace hall
