// The steady millisecond clock that the pacer and the frame figures read.
#include "platform/sdl/clock.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vx {

double nowms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

double sinceprocessstart() {
    // Field 22 of /proc/self/stat: the start time in clock ticks since boot.
    std::ifstream f("/proc/self/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = s.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && rest >> field; ++i) {
    }
    double startticks = std::atof(field.c_str());
    timespec ts;
    clock_gettime(CLOCK_BOOTTIME, &ts);
    double boot = ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
    return boot - startticks * 1000.0 / sysconf(_SC_CLK_TCK);
}

}  // namespace vx
