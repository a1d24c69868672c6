// On Windows the window system lives in the program's own process: no display
// server can freeze or die under the game, and endings_win.cpp ends it through
// the frame loop. Nothing here needs a thread of its own.
#include "platform/sdl/watchdog.h"

namespace vx {

void startwatchdog() {}
void wakewatchdog() {}
void watchdisplay(SDL_Window*) {}
void forgetdisplay() {}
void setrescue(std::function<void()>) {}

}  // namespace vx
