// The simulator's command line as a user meets it: --help, and a bad argument.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "sim.h"

namespace vx::test {
namespace {

struct Outcome {
    int status = -1;
    std::string out, err;  // what it wrote to standard output and standard error
};

// Runs vexaloid-sim twice with the arguments: once keeping its standard output,
// once its standard error.
Outcome runsim(const std::string& args) {
    const std::string sim = std::string(VEXALOID_BINARY_DIR) + "/vexaloid-sim " + args;
    Outcome o;
    for (bool err : {false, true}) {
        FILE* p = popen((sim + (err ? " 2>&1 >/dev/null" : " 2>/dev/null")).c_str(), "r");
        if (!p) return o;
        std::string& text = err ? o.err : o.out;
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        int st = pclose(p);
        o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    return o;
}

TEST(SimCommandLine, HelpPrintsTheUsageAndSucceeds) {
    for (const char* arg : {"--help", "-h", "--frames 5 --help"}) {
        SCOPED_TRACE(arg);
        const Outcome o = runsim(arg);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, sim::kUsage);
        EXPECT_EQ(o.err, "");
    }
}

TEST(SimCommandLine, ABadArgumentIsNamedWithTheUsageAndFails) {
    const struct {
        const char* args;
        const char* message;
    } table[] = {
        {"--bogus", "unknown argument --bogus"},
        {"--help --bogus", "unknown argument --bogus"},
        {"--frames", "--frames needs a value"},
        {"--frames x", "bad --frames x"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.args);
        const Outcome o = runsim(row.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "vexaloid-sim: " + std::string(row.message) + "\n" + sim::kUsage);
    }
}

}  // namespace
}  // namespace vx::test
