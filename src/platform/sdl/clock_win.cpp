// The steady millisecond clock on Windows: the performance counter.
#include <windows.h>

#include "platform/sdl/clock.h"

namespace vx {

namespace {

double counterms() {
    // The frequency is read once, on the first call, as counts per millisecond.
    static const double perms = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / perms;
}

}  // namespace

double nowms() {
    return counterms();
}

double sinceprocessstart() {
    FILETIME created, exited, kernel, user, now;
    // A failed query gives 0.
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    GetSystemTimeAsFileTime(&now);
    auto ticks = [](FILETIME t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    // Ticks from the process's creation to now, such as 25,000,000, give 2500 ms.
    return static_cast<double>(ticks(now) - ticks(created)) / 10000.0;  // 100 ns ticks
}

}  // namespace vx
