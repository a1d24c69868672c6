#include "platform/sdl/watchdog.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <thread>

namespace vx {

namespace {

// Words to the watchdog, one byte each, through a pipe: the only thing a
// signal handler may safely do to another thread.
constexpr char kEnd = 'e', kDisplay = 'd';
int gWake[2] = {-1, -1};

// The frame loop's own end has this long before the watchdog ends the game.
constexpr long kGraceMs = 1000;

std::mutex gLock;  // guards the two below
std::function<void()> gRescue;
// A copy of the display connection waiting for the watchdog (-1: none; -2:
// nothing new).
int gHandover = -2;

void say(int fd, char c) {
    if (fd < 0) return;
    int saved = errno;
    while (write(fd, &c, 1) < 0 && errno == EINTR) {
    }
    errno = saved;
}

void sleepms(long ms) {
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += (ms % 1000) * 1000000;
    if (until.tv_nsec >= 1000000000) until.tv_sec += 1, until.tv_nsec -= 1000000000;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

void watch() {
    // Its own copy of the display connection: polled for nothing but its end,
    // it takes none of the window system's data.
    int display = -1;
    bool ending = false;
    while (!ending) {
        pollfd p[2] = {{gWake[0], POLLIN, 0}, {display, 0, 0}};
        if (poll(p, display >= 0 ? 2 : 1, -1) < 0) continue;
        if (display >= 0 && (p[1].revents & (POLLHUP | POLLERR | POLLNVAL))) ending = true;
        if (p[0].revents & POLLIN) {
            char words[64];
            ssize_t n = read(gWake[0], words, sizeof words);
            for (ssize_t i = 0; i < n; ++i) {
                if (words[i] == kEnd) ending = true;
                if (words[i] != kDisplay) continue;
                std::lock_guard<std::mutex> lock(gLock);
                if (gHandover == -2) continue;
                if (display >= 0) close(display);
                display = gHandover;
                gHandover = -2;
            }
        }
    }
    sleepms(kGraceMs);
    // Still running: the frame loop is held by the display. The rescue runs
    // under the lock, so the game's own end cannot take it away meanwhile.
    std::lock_guard<std::mutex> lock(gLock);
    static const char line[] = "vexaloid: the display does not answer; the game ends without it\n";
    if (write(2, line, sizeof line - 1) < 0) {
        // Nobody to tell: the record matters, not the line.
    }
    if (gRescue) gRescue();
    _exit(0);
}

// The file descriptor of the window's display connection, or -1.
int displayfd(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info)) return -1;
    switch (info.subsystem) {
        case SDL_SYSWM_X11:
            return ConnectionNumber(info.info.x11.display);
        case SDL_SYSWM_WAYLAND: {
            // libwayland-client, as SDL loaded it: the game does not link it.
            void* lib = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
            if (!lib) return -1;
            using GetFd = int (*)(wl_display*);
            auto get = reinterpret_cast<GetFd>(dlsym(lib, "wl_display_get_fd"));
            int fd = get ? get(info.info.wl.display) : -1;
            dlclose(lib);
            return fd;
        }
        default:
            return -1;
    }
}

void handover(int fd) {
    {
        std::lock_guard<std::mutex> lock(gLock);
        if (gHandover >= 0) close(gHandover);
        gHandover = fd;
    }
    say(gWake[1], kDisplay);
}

}  // namespace

void startwatchdog() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) return;
        std::thread(watch).detach();
    });
}

void wakewatchdog() {
    say(gWake[1], kEnd);
}

void watchdisplay(SDL_Window* window) {
    int fd = displayfd(window);
    if (fd >= 0) handover(fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

void forgetdisplay() {
    handover(-1);
}

void setrescue(std::function<void()> rescue) {
    std::lock_guard<std::mutex> lock(gLock);
    gRescue = std::move(rescue);
}

}  // namespace vx
