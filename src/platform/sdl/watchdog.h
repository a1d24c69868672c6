// A thread outside the frame loop that makes sure an end the machine asks for
// happens: a frozen X server or compositor blocks every call into it, and a
// compositor that died can leave the window system's code spinning, so the
// frame loop may never come back to see the request.
#pragma once

#include <functional>

struct SDL_Window;

namespace vx {

// Starts the thread (once per process); it sleeps until woken.
void startwatchdog();
// The game is to end (an end signal arrived, the display was lost).
// Async-signal-safe: the signal handler calls it.
void wakewatchdog();
// The window's display connection is watched: when it closes (the server or
// compositor ended) the game is to end as after a signal. Called once the
// window is open; forgetdisplay before the connection closes.
void watchdisplay(SDL_Window* window);
void forgetdisplay();
// What the watchdog runs when the frame loop has not ended the game within a
// second of being woken: it stores what the game keeps, from copies the frame
// loop published for it (the loop may be stopped anywhere). Then the process
// exits with status 0. Setting another (or none) waits while one runs.
void setrescue(std::function<void()> rescue);

}  // namespace vx
