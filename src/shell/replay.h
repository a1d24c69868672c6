// Replays: a recorded game as text. The header holds everything the game's
// start depends on, taken as the picture in which the click started the game
// (frame 0) was shown; then the input as script lines numbered from frame 1,
// with check lines (a hash of the whole game state, the score and the wave)
// every 60 frames and at the end. docs/replays.md describes the format.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/script.h"
#include "world/ship/player.h"
#include "world/stars/starfield.h"

namespace vx {

struct Game;

// Format 2 adds the frame rate the game ran at, and takes a 64-bit seed;
// format 1 files read as they always did.
constexpr int kReplayFormat = 2;
constexpr int kReplayOldestFormat = 1;
constexpr int kReplayCheckEvery = 60;

// What a replay may hold, so that reading and verifying one costs no more than
// its size is worth: six hours of pictures (the pause's included), a line of
// at most 4096 bytes, at most 1000 input lines on one frame and ten million
// in all.
constexpr int kReplayMaxFrames = 6 * 60 * 60 * 60;
constexpr size_t kReplayMaxLine = 4096;
constexpr int kReplayMaxFrameEvents = 1000;
constexpr int kReplayMaxEvents = 10'000'000;
// The fastest frame timer the settings may ask for.
constexpr int kReplayMaxRate = 1000;

// The shell's numbers that a game's start leaves behind, by name.
constexpr std::array<const char*, 17> kReplayShellInts = {
    "titlescr",  "getready",   "control",    "wavedone",  "gameover", "wavetype",
    "wavesize",  "spawndelay", "spawntmr",   "spawnctr",  "madectr",  "killctr",
    "escapectr", "seqtmr",     "skipbanner", "musicstep", "sfxstep"};
constexpr std::array<const char*, 3> kReplayShellFloats = {"fadealpha", "musicvol", "sfxvol"};

struct ReplayStart {
    int format = kReplayFormat;
    std::string version;  // the game's version that recorded it
    uint64_t seed = 0;    // what the generator was seeded with at start-up (for reference)
    int rate = 0;         // the frames a second the game ran at; 0 in format 1 (not recorded)
    uint64_t rng = 0;     // the generator's state
    int pointerx = 0, pointery = 0;
    std::array<int, kReplayShellInts.size()> shellints{};
    std::array<float, kReplayShellFloats.size()> shellfloats{};
    player_tag player;  // its hscore is the best score
    std::vector<starfield_tag> stars;
};

struct ReplayCheck {
    int frame = 0;
    uint64_t hash = 0;
    int score = 0, wave = 0;
    int line = 0;
};

struct Replay {
    ReplayStart start;
    std::vector<Event> events;
    std::vector<ReplayCheck> checks;  // in frame order, the end's check last
    int endframe() const { return checks.empty() ? 0 : checks.back().frame; }
};

struct ReplayError {
    int line = 0;
    std::string message;
};

// Reads a replay strictly: every line must be as the game writes it, the
// header must be a game's start (replayrules.h), the checks must come every 60
// frames, and the bounds above hold; the first bad line is reported with its
// number. Lines are read one at a time, so a file costs little more memory
// than its input lines take.
std::optional<Replay> readreplay(std::string_view text, ReplayError& error);
std::optional<Replay> readreplay(std::istream& in, ReplayError& error);
// A state of the random generator given as text (a hall's seed, a command
// line): 1 to 16 hex digits, or nothing.
std::optional<uint64_t> parserngtext(std::string_view hex);

// The state the game shows now, as a replay's header takes it.
ReplayStart capturestart(const Game& g, uint64_t seed);
// A game's identity: FNV-1a 64-bit over everything its start holds, as read
// (the generator, the pointer, the shell's values, the player, the stars), so
// that no spelling of the file and none of its reference lines (version, seed,
// rate) makes another game of one start.
uint64_t startkey(const ReplayStart& s);
// Puts a recorded start into the game.
void applystart(Game& g, const ReplayStart& s);
// The header's text, through the "input" line.
std::string starttext(const ReplayStart& s);

// FNV-1a 64-bit hash of the game state: the shell's flags, counters and
// volumes, the player, the generator, the pointer, the screen and every
// field of every entity in every list.
uint64_t statehash(const Game& g, int pointerx, int pointery);

// What statehash and a replay's header take, in their order, without values:
// each shell value's name, each field's name and kind (i whole, f float) of the
// player and of each list's members. A replay's format version stands for one
// layout; a changed layout needs a new version.
std::string statelayout(const Game& g);

// A check line ("120 check 0123456789abcdef score 50 wave 1") or, with end,
// the last line ("end 1234 0123456789abcdef score 50 wave 1"), with its
// newline; the length, or -1 when the buffer is too small.
int formatcheck(const ReplayCheck& c, bool end, char* buf, size_t size);

}  // namespace vx
