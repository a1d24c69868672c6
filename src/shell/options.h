// The command line. The game itself reads none; these are what a packaged
// program is expected to answer.
#pragma once

#include <optional>
#include <string>

namespace vx {

struct Options {
    enum Action { play, help, version, bad, enterfile };
    Action action = play;
    // Set by --windowed / --fullscreen (the last one given counts); unset
    // leaves the choice to VEXALOID_WINDOWED and then full screen.
    std::optional<bool> windowed;
    std::string error;      // what was wrong, for Action bad
    bool showusage = true;  // false when a value was wrong: its one line says it
    // --replay FILE: show a recorded game instead of playing.
    std::string replay;
    // --hall URL --name NAME: the hall of fame each game is entered in (checked
    // here; either may come from hall.cfg instead).
    std::string hall, name;
    // --enter FILE: a recorded game entered in the hall, nothing played.
    std::string entered;
};

Options readoptions(int argc, const char* const* argv);
// The usage text, several lines ending in a newline.
std::string usage();
// "vexaloid X.Y.Z".
std::string versionline();
// "X.Y.Z".
std::string gameversion();

}  // namespace vx
