// The fence around a verification: the run's own verdict, and a run that
// hangs, crashes or cannot start costing only its own request.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "games.h"
#include "hall/canon.h"
#include "hall/verify.h"
#include "stores.h"

namespace hall::test {
namespace {

// A stand-in for the simulator: a shell script.
std::string fakesim(const TempDir& dir, const std::string& name, const std::string& body) {
    const std::string path = dir.path() + "/" + name;
    // The temporary stream is flushed and closed at the end of this statement, so the script is
    // complete on disk before chmod runs.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // The execute bits let the Verifier start the script directly, by its shebang line.
    chmod(path.c_str(), 0755);
    return path;
}

// Each case pairs a simulator and a replay with the verdict kind and a phrase its reason must
// contain. Every case gets a fresh Verifier on the same directory, so the file check after the
// loop covers all nine runs.
TEST(Verify, EachRunEndsInOneVerdict) {
    TempDir dir;
    const std::string go = dir.path() + "/go";
    struct Case {
        const char* what;
        std::string sim, replay;
        Verdict::Kind kind;
        std::string why;
    };
    // Each case stores its own copy of the real game's replay text.
    const std::string& game = realgame();
    const Case cases[] = {
        {"the real game", SIM_BIN, game, Verdict::ok, ""},
        {"garbage", SIM_BIN, "garbage\n", Verdict::refused, "malformed at line 1: not a replay"},
        {"a run that spins", fakesim(dir, "spin", "while :; do :; done"), game, Verdict::refused,
         "took longer to verify"},
        {"a run that sleeps", fakesim(dir, "sleep", "exec sleep 100"), game, Verdict::refused,
         "took longer to verify"},
        {"a run that crashes", fakesim(dir, "crash", "kill -SEGV $$"), game, Verdict::refused,
         "signal Segmentation fault"},
        {"a run that says nothing", fakesim(dir, "mute", "exit 0"), game, Verdict::broken,
         "no verdict"},
        {"a simulator that fails", fakesim(dir, "fails", "exit 3"), game, Verdict::broken,
         "status 3"},
        {"no simulator", dir.path() + "/missing", game, Verdict::broken, "could not be started"},
        {"a game that never started",
         fakesim(dir, "zero", "echo 'replay ok: frames 0 score 0 wave 1'"), game, Verdict::refused,
         "never started"},
    };
    for (const Case& c : cases) {
        VerifyLimits limits;
        // The spinning and sleeping scripts never finish, so they are expected to be stopped at
        // this limit and refused.
        limits.framespersecond = 1'000'000;  // a second of CPU time for the real game
        Verifier v(c.sim, dir.path(), limits);
        // The end frame passed in is the one canonical() reads from the same replay, so the
        // claimed length and the replay always agree.
        const Verdict got = v.verify(c.replay, canonical(c.replay).endframe);
        EXPECT_EQ(got.kind, c.kind) << c.what << ": " << got.why;
        // For the real game the phrase is empty, and find("") returns 0, so this check passes for
        // any reason.
        EXPECT_NE(got.why.find(c.why), std::string::npos) << c.what << ": " << got.why;
        // Every reason must fit on one line, whatever the run printed.
        EXPECT_EQ(got.why.find('\n'), std::string::npos) << c.what;
        // Only the real game has known results: 450 points, wave 1, 1708 frames.
        if (c.kind == Verdict::ok) {
            EXPECT_EQ(got.score, 450);
            EXPECT_EQ(got.wave, 1);
            EXPECT_EQ(got.frames, 1708);
        }
    }
    // The runs leave no file behind.
    int left = 0;
    // Each run writes its replay as a .vxr file in this directory; none may be left, whatever the
    // verdict.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        left += e.path().extension() == ".vxr";
    EXPECT_EQ(left, 0);
}

// A claimed length of 10,000,000 frames is over the default limits, so the request is refused
// before the simulator starts.
TEST(Verify, TooLongIsRefusedUnrun) {
    TempDir dir;
    Verifier v(fakesim(dir, "never", "touch ran"), dir.path(), VerifyLimits{});
    const Verdict got = v.verify(realgame(), 10'000'000);
    EXPECT_EQ(got.kind, Verdict::refused);
    EXPECT_NE(got.why.find("too long: 10000000 frames"), std::string::npos) << got.why;
    // The script would create ran if it had been run at all.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/ran"));
}

TEST(Verify, WhenEverySlotIsTakenARequestWaitsThenGivesUp) {
    TempDir dir;
    const std::string go = dir.path() + "/go";
    // The script polls every 20 ms until go exists, then prints kFakeFacts and an ok line for 9
    // frames, the same count passed to verify.
    const std::string sim = fakesim(dir, "wait",
                                    "while [ ! -e '" + go + "' ]; do sleep 0.02; done; " +
                                        kFakeFacts + "; echo 'replay ok: frames 9 score 5 wave 1'");
    VerifyLimits limits;
    // One slot and a 300 ms queue wait make the second request's outcome depend only on whether
    // the first still holds the slot.
    limits.slots = 1;
    limits.queuewait = std::chrono::milliseconds(300);
    Verifier v(sim, dir.path(), limits);
    // The first request runs on its own thread, because it blocks until go is written.
    auto first = std::async(std::launch::async, [&] { return v.verify("x", 9); });
    // The first run holds the only slot until go exists.
    for (int i = 0; i < 2000 && !std::filesystem::exists(dir.path() + "/run1.vxr"); ++i)
        usleep(10000);
    // This waits up to 2000 × 10 ms. The file run1.vxr shows that the first run has taken the
    // slot.
    ASSERT_TRUE(std::filesystem::exists(dir.path() + "/run1.vxr"));
    // go does not exist yet, so the slot stays taken. This call waits out the 300 ms and comes
    // back busy.
    const Verdict second = v.verify("y", 9);
    EXPECT_EQ(second.kind, Verdict::busy);
    // Writing go lets the first script finish.
    std::ofstream(go).put('1');
    // get() blocks until the first run ends, and that frees the slot.
    EXPECT_EQ(first.get().kind, Verdict::ok);
    EXPECT_EQ(v.verify("z", 9).kind, Verdict::ok);  // the slot is free again
}

}  // namespace
}  // namespace hall::test
