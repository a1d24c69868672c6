// The simulator's command line as a user meets it: --help, --version, a bad
// argument, and what it says (as itself) when it runs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "shell/options.h"
#include "sim.h"
#include "simrun.h"

namespace vx::test {
namespace {

struct Printed {
    int status = -1;
    std::string out, err;  // what it wrote to standard output and standard error
};

// Runs the vexaloid-sim program itself (its main, as a user runs it; runsim
// runs the simulator in-process) twice with the arguments: once keeping its
// standard output, once its standard error.
Printed runprogram(const std::string& args) {
    const std::string sim = std::string(VEXALOID_BINARY_DIR) + "/vexaloid-sim " + args;
    Printed o;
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
        const Printed o = runprogram(arg);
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
        {"--record /tmp --start-rng 0x12", "bad --start-rng 0x12 (want up to 16 hex digits)"},
        {"--record /tmp --start-rng 12345678901234567",
         "bad --start-rng 12345678901234567 (want up to 16 hex digits)"},
        {"--record /tmp --start-rng -1", "bad --start-rng -1 (want up to 16 hex digits)"},
        {"--start-rng 1f", "--start-rng starts a recorded game: it needs --record"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.args);
        const Printed o = runprogram(row.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "vexaloid-sim: " + std::string(row.message) + "\n" + sim::kUsage);
    }
}

// An empty folder, as a verifier runs in: no data/, no sound files.
struct EmptyFolder {
    std::string path;
    EmptyFolder() {
        char name[] = "/tmp/vexaloid-simcli-XXXXXX";
        if (mkdtemp(name)) path = name;
    }
    ~EmptyFolder() {
        if (!path.empty()) rmdir(path.c_str());
    }
};

TEST(SimCommandLine, SaysOnlyWhatItShould) {
    EmptyFolder empty;
    ASSERT_FALSE(empty.path.empty());
    const std::string replay =
        std::string(VEXALOID_SOURCE_DIR) + "/tests/replays/real_game_450.vxr";
    const struct {
        std::string args;
        int status;
        std::string out, err;
    } table[] = {
        {"--version", 0, "vexaloid-sim " + gameversion() + "\n", ""},
        // A replay's check reads no sound file: from a folder without any it
        // prints its verdict and nothing else.
        {"--dir " + empty.path + " --replay " + replay, 0,
         "replay ok: frames 1708 score 450 wave 1\n", ""},
        {"--replay " + empty.path, 2, "",
         "vexaloid-sim: cannot read replay " + empty.path + " (Is a directory)\n"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.args);
        const Printed o = runprogram(row.args);
        EXPECT_EQ(o.status, row.status);
        EXPECT_EQ(o.out, row.out);
        EXPECT_EQ(o.err, row.err);
    }
}

TEST(SimCommandLine, ItsMessagesAboutSoundsSayVexaloidSim) {
    EmptyFolder empty;
    ASSERT_FALSE(empty.path.empty());
    const Printed o = runprogram("--dir " + empty.path + " --frames 3");
    EXPECT_EQ(o.status, 0);
    std::istringstream lines(o.err);
    int said = 0;
    for (std::string line; std::getline(lines, line); ++said) {
        EXPECT_EQ(line.rfind("vexaloid-sim: cannot read ", 0), 0u) << line;
        EXPECT_NE(line.find("it plays as silence"), std::string::npos) << line;
    }
    EXPECT_GT(said, 0) << "nothing said about the missing sounds";
}

// The autopilot's moves and clicks reach the recorder as a player's would, so
// every game it finishes replays to its score (they diverged at the first
// check when it wrote the input past the recorder).
TEST(SimCommandLine, AutopilotRecordsGamesThatReplay) {
    RunFolder dir;
    const Printed rec =
        runprogram("--dir " + dir.path() + " --frames 12000 --seed 5 --autopilot --record rec");
    ASSERT_EQ(rec.status, 0) << rec.err;
    int games = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("rec"))) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() != ".vxr") continue;  // the game still being played
        ++games;
        // NAME is DATE_TIME_SCORE[_best].vxr
        std::string stem = e.path().stem().string();
        if (stem.size() > 5 && stem.compare(stem.size() - 5, 5, "_best") == 0)
            stem.resize(stem.size() - 5);
        const std::string score = stem.substr(stem.rfind('_') + 1);
        const Printed o = runprogram("--dir " + dir.path() + " --replay " + e.path().string());
        EXPECT_EQ(o.status, 0) << name << ": " << o.out << o.err;
        EXPECT_EQ(o.out.rfind("replay ok: frames ", 0), 0u) << name << ": " << o.out;
        EXPECT_NE(o.out.find(" score " + score + " wave "), std::string::npos)
            << name << ": " << o.out;
    }
    EXPECT_GE(games, 1);
}

}  // namespace
}  // namespace vx::test
