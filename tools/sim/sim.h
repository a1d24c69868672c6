// The headless simulator: the real game on the headless platform, driven by a
// script (or the autopilot), writing a trace and screenshots.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vx {
struct Game;
class HeadlessPlatform;
}  // namespace vx

namespace vx::sim {

struct Options {
    std::string dir;  // empty: the current folder
    uint32_t seed = 1;
    // Seeds the generator at start-up from the system's random source, as the
    // desktop game and the page do, instead of from seed.
    bool systemseed = false;
    long long frames = -1;  // -1: until the game ends
    std::string input;      // script file, "-" for standard input
    std::string trace;      // trace file, "-" for standard output
    // Sound file: the game's mixer renders the run's sound into a 16-bit
    // stereo 44.1 kHz WAV, 735 frames per presented picture.
    std::string audio;
    // A recorded game to verify: its start, its input, its checks; the run
    // prints "replay ok: ..." (status 0) or "replay diverged at frame N: ..." (1).
    std::string replay;
    // With a replay: before the verdict, a line of how the game was played
    // ("replay facts: start KEY rate R pauses P pauseframes F suspends S").
    bool facts = false;
    // Records every game the run plays into this folder, as the game does.
    std::string record;
    // With --record: the first recorded game starts from this state of the
    // random generator (a hall of fame's seed), as the game's recorder does.
    std::optional<uint64_t> startrng;
    bool entities = false;
    bool draws = false;
    std::vector<std::pair<long long, std::string>> shots;
    bool autopilot = false;
    // Checks the game's invariants after every picture; the first broken one
    // ends the run with status 3 and "frame N: what broke" in the error.
    bool check = false;
    // --help: print kUsage and run nothing.
    bool help = false;
    // --version: print the version as the game does, and run nothing.
    bool version = false;
    // Called after every presented frame (tests, soak checks).
    std::function<void(const Game&, int frame)> onframe;
    // The drawing layer records a picture's operations only when something
    // looks at them (--draws, --shot, onframe): a replay's check draws nothing.
    // This records them all the same, to show that it changes nothing else.
    bool alwaysdraw = false;
    // A replay's input runs on whatever its checks say, up to `frames`: the
    // states a forger who writes the right hashes reaches (the replay fuzz
    // target explores them). Its end still ends it.
    bool ignorechecks = false;
};

// Runs the game; returns the exit status (2 with a message on bad input).
int run(const Options& opt, std::string& error);

// The command line's summary, printed for --help and after a bad argument.
extern const char* const kUsage;

// Parses the command line into options; false with a message on a bad argument.
bool parseargs(int argc, char** argv, Options& opt, std::string& error);

}  // namespace vx::sim
