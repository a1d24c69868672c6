// Windows: a console's Ctrl+C, Ctrl+Break or closing, the user logging off
// and the machine shutting down only note the request, so the game ends
// through its normal end and stores the best score. No X11 and no driver
// chatter on a console nobody sees.
#include <windows.h>

#include <csignal>
#include <cstdio>

#include "platform/sdl/endings.h"

namespace vx {

namespace {

volatile LONG gEnd = 0;

BOOL WINAPI onconsoleevent(DWORD) {
    InterlockedExchange(&gEnd, 1);
    // Windows ends the process when a close or log-off handler returns: give
    // the game's loop the time to store the best score first.
    Sleep(2000);
    return TRUE;
}

}  // namespace

void catchendsignals() {
    SetConsoleCtrlHandler(onconsoleevent, TRUE);
}

bool endsignalled() {
    return InterlockedCompareExchange(&gEnd, 0, 0) != 0;
}

void catchx11errors(void (*)()) {}

DriverQuiet::DriverQuiet() {
    done_ = true;
}

DriverQuiet::~DriverQuiet() = default;

void DriverQuiet::pass() {}

void DriverQuiet::fail(const char* line) {
    std::fputs(line, stderr);
}

}  // namespace vx
