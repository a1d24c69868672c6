// Playing for a hall of fame: where it is and the name to enter under (the
// command line, or hall.cfg beside the settings), timed starts asked for at
// the click that starts a game, each recorded game entered in the background
// (kept in a pending folder until the hall has it), and the hall's last answer
// as one line on the title screen and on stderr.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/http.h"

namespace vx {

struct Game;
struct Paths;
class Recorder;

struct HallSettings {
    std::string url;  // "http://host:port" with no slash at its end
    std::string name;
    bool set() const { return !url.empty(); }
};

// What is wrong with a hall's address or a name, or nothing.
std::optional<std::string> hallurlerror(const std::string& url);
std::optional<std::string> hallnameerror(const std::string& name);
// The address as it is used: a slash at its end taken off.
std::string hallurl(std::string url);

// hall.cfg: "hall = URL" and "name = NAME" lines, "#" comments. Beside the
// settings file (so ../config/ in portable mode); "" when there is none.
std::string hallcfgpath(const Paths& p);
// The settings a file holds (empty when there is no file), or the reason it
// cannot be used, with the file's name.
std::optional<HallSettings> readhallcfg(const std::string& path, std::string& error);

// The seed's name a pending file carries in its name ("....seed-HEX.vxr"), or "".
std::string seedoffile(const std::string& file);
// The API's address of an entry: /api/games?name=NAME[&seed=SEED].
std::string entryurl(const HallSettings& s, const std::string& seed);

// A value of the hall's JSON answers, the first one of that key.
std::optional<long long> jsonnumber(const std::string& body, const char* key);
std::optional<bool> jsonbool(const std::string& body, const char* key);
// Copies a string value into out (at most n - 1 bytes); false when there is none.
bool jsonstring(const std::string& body, const char* key, char* out, size_t n);

// The outcome of sending a recorded game.
enum class Entered { yes, already, refused, later };
Entered entryoutcome(int status);

// `vexaloid --enter FILE`: the game entered and the answer printed in words;
// 0 entered or entered before, 1 refused, 2 not reached.
int enterfile(const HallSettings& s, const std::string& file,
              const std::function<HttpAnswer(const HttpRequest&)>& exchange);

class HallPlay {
  public:
    // seeds and entries: two clients, so a timed start is never queued behind
    // a game being verified. pending: the folder of the games not yet entered.
    HallPlay(Game& g, HallSettings s, HttpClient& seeds, HttpClient& entries, Recorder& rec,
             std::string pending);

    // The title's click: false while the start is being asked for (the title
    // stays), true once the game starts.
    bool startgame(bool clicked);
    // Once a frame: the answers that came, the next game to send.
    void step();
    // A game's replay was kept: it waits in the pending folder to be sent.
    void kept(const std::string& file);
    // The title screen's line ("" for none).
    const char* line() const { return line_.data(); }
    // Whether anything is still being sent.
    bool sending() const { return entries_.busy(); }

  private:
    enum class Stage { idle, entering, looking, listing };
    void say(const char* fmt, ...);
    void sendnext();
    void answered();
    void retry(int seconds, const char* why);
    void done();
    void list(long long rank);

    Game& g_;
    HallSettings s_;
    HttpClient &seeds_, &entries_;
    Recorder& rec_;
    std::string pending_;
    std::vector<std::string> queue_;
    HttpRequest seedreq_, req_;
    HttpAnswer seedans_, ans_;
    // A timed start asked for at this time (ms), 0 when none is awaited.
    uint32_t asked_ = 0;
    bool asking_ = false;
    std::array<char, 40> seed_{}, gameseed_{};
    Stage stage_ = Stage::idle;
    bool sentseed_ = false, wasalready_ = false;
    long long id_ = 0, rank_ = 0;
    uint32_t nextsend_ = 0;
    int backoff_ = 0;
    std::array<char, 160> line_{};
};

}  // namespace vx
