// A replay shown in the window is followed as the simulator follows it: the
// same frame, the same difference, said once on stderr, status 1; a replay
// that holds is shown to its end with status 0 and nothing said.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/headless/headless.h"
#include "shell/game.h"
#include "shell/playback.h"
#include "shell/replay.h"
#include "sim.h"
#include "simrun.h"

namespace fs = std::filesystem;

namespace {

using vx::test::readtext;

// Rewrites every line of a replay through change.
std::string rewrite(const std::string& text,
                    const std::function<std::string(std::string)>& change) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) out += change(line) + "\n";
    return out;
}

// The text with its line that begins with `prefix` replaced by `line`.
std::string withline(const std::string& text, const std::string& prefix, const std::string& line) {
    const size_t at = text.find("\n" + prefix) + 1;
    return text.substr(0, at) + line + text.substr(text.find('\n', at));
}

struct Shown {
    int status = 0;
    std::string out, err;
};

// vexaloid --replay FILE: the window's player, on the headless platform.
Shown show(const vx::test::RunFolder& dir, const std::string& file,
           std::vector<std::string>& told) {
    vx::ReplayError error;
    const auto replay = vx::readreplay(readtext(file), error);
    EXPECT_TRUE(replay) << error.line << ": " << error.message;
    if (!replay) return {};
    const std::string here = vx::files::cwd();
    vx::files::changedir(dir.path());
    vx::HeadlessPlatform pf;
    vx::Game g(pf);
    g.snd.unheard = true;
    Shown o;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    o.status = vx::playreplay(g, *replay, [&](const std::string& line) { told.push_back(line); });
    o.err = testing::internal::GetCapturedStderr();
    o.out = testing::internal::GetCapturedStdout();
    vx::files::changedir(here);
    return o;
}

// A game recorded by the simulator from a script, as the game records it.
std::string recorded(const std::string& script) {
    const vx::test::RunFolder dir;
    vx::sim::Options opt;
    opt.dir = dir.path();
    opt.seed = 3;
    opt.frames = 2000;
    opt.input = dir.script(script);
    opt.record = "data/replays";
    const vx::test::SimOutput run = vx::test::runsim(opt);
    EXPECT_EQ(run.status, 0) << run.error;
    for (const auto& e : fs::directory_iterator(dir.file("data/replays")))
        return readtext(e.path());
    return {};
}

TEST(Playback, TheWindowFollowsAReplayAsTheSimulatorDoes) {
    const std::string real =
        readtext(fs::path(VEXALOID_SOURCE_DIR) / "tests/replays/real_game_450.vxr");
    const std::string start = "30 tap left\n90 tap left\n300 move 200 440\n310 tap left\n";
    vx::test::RunFolder dir;
    const struct {
        const char* name;
        std::string text;
        const char* verdict;  // the start of the simulator's line
    } cases[] = {
        {"a real game", real, "replay ok: frames 1708 score 450 wave 1"},
        // Ended by the recorded close request, and by Escape in the pause.
        {"the close request", recorded(start + "400 quit\n"), "replay ok: frames "},
        {"escape in the pause", recorded(start + "400 tap space\n410 tap f2\n420 press escape\n"),
         "replay ok: frames "},
        // The pointer moved aside from frame 600 on.
        {"a move altered",
         rewrite(real,
                 [](std::string l) {
                     int f = 0, x = 0, y = 0;
                     char verb[8] = {};
                     if (std::sscanf(l.c_str(), "%d %7s %d %d", &f, verb, &x, &y) == 4 &&
                         std::string(verb) == "move" && f > 600)
                         return std::to_string(f) + " move " +
                                std::to_string(x < 600 ? x + 9 : x - 9) + " " + std::to_string(y);
                     return l;
                 }),
         "replay diverged at frame "},
        {"a check line altered",
         withline(real, "120 check ", "120 check 0000000000000000 score 0 wave 1"),
         "replay diverged at frame 120: state 9a02f963f4997e79, recorded 0000000000000000"},
        {"the end's score altered",
         withline(real, "end ", "end 1708 c9b9eee3b34cb240 score 460 wave 1"),
         "replay diverged at frame 1708: score 450, recorded 460"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.path() + "/../case.vxr";
        std::ofstream(file, std::ios::binary) << c.text;
        const vx::test::SimOutput sim = vx::test::verifyreplay(dir, file);
        ASSERT_EQ(sim.out.rfind(c.verdict, 0), 0u) << sim.out << sim.error;
        std::vector<std::string> told;
        const Shown win = show(dir, file, told);
        EXPECT_EQ(win.out.rfind("replay: score ", 0), 0u) << win.out;
        if (sim.status == 0) {
            EXPECT_EQ(win.status, 0);
            EXPECT_EQ(win.err, "");
            EXPECT_TRUE(told.empty());
            // The window's game ends where the simulator's does, with its score.
            const std::string score = sim.out.substr(sim.out.find(" score "));
            EXPECT_EQ(win.out, "replay:" + score);
            continue;
        }
        // "replay diverged at frame N: WHAT" in the simulator is, in the window,
        // "the game no longer follows the recording from frame N (WHAT)", once.
        const size_t colon = sim.out.find(": ");
        const std::string frame = sim.out.substr(25, colon - 25);
        const std::string what = sim.out.substr(colon + 2, sim.out.size() - colon - 3);
        const std::string line =
            "the game no longer follows the recording from frame " + frame + " (" + what + ")";
        EXPECT_EQ(win.status, 1);
        EXPECT_EQ(win.err, "vexaloid: " + line + "\n");
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], line);
    }
}

}  // namespace
