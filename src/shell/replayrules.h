// What a replay's header may hold: a game starts only from the title screen's
// click, so everything but the generator, the stars' places, the ship's
// animation frame, a hyperspace still running down, the best score and the
// volumes is the same at every start. A header that no game can start with is
// refused before a frame runs. Each check returns what is wrong, or empty.
#pragma once

#include <string>
#include <string_view>

#include "world/stars/starfield.h"

namespace vx {

struct ReplayStart;

// Whether this build reproduces the games of a version: its own, and the
// earlier versions whose rules are the same (a change of the game's behaviour
// gets a new version and empties that list).
bool reproducesversion(std::string_view version);
// The versions it reproduces, for messages: "1.0, 1.0.0".
std::string reproducedversions();

std::string checkpointer(const ReplayStart& s);
std::string checkshell(const ReplayStart& s);
std::string checkplayer(const ReplayStart& s);
std::string checkstar(const starfield_tag& star);

}  // namespace vx
