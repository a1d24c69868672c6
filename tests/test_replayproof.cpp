// A replay as the proof of a score: a real game altered as a forger would
// alter it is refused (status 2, "FILE:LINE: what is wrong", before a frame
// runs) or diverges (status 1), and never costs more than its size is worth:
// the frames run and the bytes read are bounded for every case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/headless/headless.h"
#include "shell/game.h"
#include "shell/replay.h"
#include "shell/replayrules.h"
#include "shell/shell.h"
#include "sim.h"
#include "simrun.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRealGame = fs::path(VEXALOID_SOURCE_DIR) / "tests/replays/real_game_450.vxr";

using vx::test::readtext;

// Each line of a text through change; an empty result drops the line.
std::string edit(const std::string& text, const std::function<std::string(std::string)>& change) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (std::string l = change(line); !l.empty()) out += l + "\n";
    return out;
}

// The line that begins with `from` becomes `to`.
std::function<std::string(std::string)> swap(std::string from, std::string to) {
    return [from, to](std::string l) { return l.rfind(from, 0) == 0 ? to : l; };
}

// The word `from` inside the line beginning with `tag` becomes `to`.
std::function<std::string(std::string)> swapword(std::string tag, std::string from,
                                                 std::string to) {
    return [=](std::string l) {
        if (l.rfind(tag, 0) != 0) return l;
        const size_t at = l.find(" " + from + " ");
        const size_t end = l.size() - from.size() - 1;
        if (at != std::string::npos) return l.replace(at + 1, from.size(), to);
        if (l.compare(end, std::string::npos, " " + from) == 0)
            return l.replace(end + 1, from.size(), to);
        ADD_FAILURE() << "no '" << from << "' in " << l;
        return l;
    };
}

// The text up to and including the line that begins with `last`.
std::string upto(const std::string& text, const std::string& last) {
    const size_t at = text.find("\n" + last);
    return text.substr(0, text.find('\n', at + 1) + 1);
}

struct Verdict : vx::test::SimOutput {
    int frames = 0;         // pictures the verifier ran
    long long written = 0;  // bytes it was given before it stopped reading
};

// vexaloid-sim --replay on head + flood x repeat + tail. A flood goes through
// a pipe, so a reader that stops early is never given the rest.
Verdict verifyforged(const vx::test::RunFolder& dir, const std::string& head,
                     const std::string& flood, long long repeat, const std::string& tail) {
    const std::string file = dir.path() + "/../forged.vxr";
    fs::remove(file);
    Verdict o;
    std::atomic<bool> verified{false};
    std::thread writer;
    if (repeat == 0) {
        std::ofstream(file, std::ios::binary) << head << tail;
        o.written = static_cast<long long>(head.size() + tail.size());
    } else {
        EXPECT_EQ(mkfifo(file.c_str(), 0600), 0);
        writer = std::thread([&] {
            // Wait for the verifier to open the pipe, but not past its end: one
            // that never opens it fails this test instead of hanging it.
            int fd = -1;
            while ((fd = open(file.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
                   !verified)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (fd < 0) return;
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            auto put = [&](const std::string& s) {
                for (size_t at = 0; at < s.size();) {
                    const ssize_t n = write(fd, s.data() + at, s.size() - at);
                    if (n <= 0) return false;
                    at += static_cast<size_t>(n);
                    o.written += n;
                }
                return true;
            };
            std::string chunk;
            const long long perchunk = 4096;
            for (long long i = 0; i < perchunk; ++i) chunk += flood;
            bool open = put(head);
            for (long long done = 0; open && done < repeat; done += perchunk)
                open =
                    put(done + perchunk <= repeat
                            ? chunk
                            : chunk.substr(0, static_cast<size_t>(repeat - done) * flood.size()));
            if (open) put(tail);
            close(fd);
        });
    }
    vx::sim::Options opt;
    opt.dir = dir.path();
    opt.replay = file;
    opt.onframe = [&o](const vx::Game&, int) { ++o.frames; };
    static_cast<vx::test::SimOutput&>(o) = vx::test::runsim(opt);
    verified = true;
    if (writer.joinable()) writer.join();
    if (!o.error.empty() && o.error.rfind(file, 0) == 0) o.error.replace(0, file.size(), "FILE");
    return o;
}

TEST(ReplayProof, EachForgeryIsRefusedOrDivergesAtBoundedCost) {
    // A closed pipe answers the writer with an error instead of a signal.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string real = readtext(kRealGame);
    ASSERT_FALSE(real.empty());
    const std::string cut = upto(real, "900 check ");
    const std::string cuthash = cut.substr(cut.rfind("900 check ") + 10);
    const std::string to360 = upto(real, "360 check "), after360 = real.substr(to360.size());
    const std::string paused = to360 + "361 tap space\n";
    const struct {
        const char* name;
        std::string head;
        const char* flood;
        long long repeat;
        std::string tail;
        int status;
        std::string error, out;  // FILE stands for the file's name
        int frames;              // run at most
        long long bytes;         // read at most
    } cases[] = {
        {"the header's score", edit(real, swapword("player", "score=0", "score=1000000")), "", 0,
         "", 2, "FILE:7: player score=1000000: a game starts with score=0", "", 0, 0},
        {"the header's wave", edit(real, swapword("player", "wave=1", "wave=50")), "", 0, "", 2,
         "FILE:7: player wave=50: a game starts with wave=1", "", 0, 0},
        {"the checks deleted, the end kept",
         edit(real, [](std::string l) { return l.find(" check ") != std::string::npos ? "" : l; }),
         "", 0, "", 2,
         "FILE:310: input for frame 446 with no check line since frame 0 (the game writes one "
         "every 60 frames)",
         "", 0, 0},
        {"cut off at frame 900", cut + "end 900 " + cuthash, "", 0, "", 1, "",
         "replay diverged at frame 901: the game went on past its recorded end at frame 900\n", 901,
         0},
        {"another version", edit(real, swap("version ", "version 0.9")), "", 0, "", 2,
         "FILE:2: recorded by version 0.9, whose games this build does not reproduce (it plays "
         "those of " +
             vx::reproducedversions() + ")",
         "", 0, 0},
        {"another format", edit(real, swap("vexaloid-replay", "vexaloid-replay 3")), "", 0, "", 2,
         "FILE:1: replay format 3 is not format 1 to 2, those this build reads", "", 0, 0},
        {"a volume step past the table",
         edit(real, swapword("shell", "musicstep=10", "musicstep=11")), "", 0, "", 2,
         "FILE:6: shell musicstep=11: a game starts with musicstep 0..10", "", 0, 0},
        {"a volume that is not its step's",
         edit(real, swapword("shell", "musicvol=1", "musicvol=0.5")), "", 0, "", 2,
         "FILE:6: shell musicvol=0.5 is not the volume of musicstep=10", "", 0, 0},
        {"a huge counter", edit(real, swapword("shell", "escapectr=0", "escapectr=2000000000")), "",
         0, "", 2, "FILE:6: shell escapectr=2000000000: a game starts with escapectr=0", "", 0, 0},
        {"the spawns without a pause",
         edit(real, swapword("shell", "spawndelay=120", "spawndelay=0")), "", 0, "", 2,
         "FILE:6: shell spawndelay=0: a game starts with spawndelay=120", "", 0, 0},
        {"the ship off the screen", edit(real, swapword("player", "x=320", "x=-5000")), "", 0, "",
         2, "FILE:7: player x=-5000: a game starts with x=320", "", 0, 0},
        {"the pointer elsewhere", edit(real, swap("pointer ", "pointer 639 479")), "", 0, "", 2,
         "FILE:5: pointer 639 479: a game starts with the pointer on the ship at 320 400", "", 0,
         0},
        {"a far star", edit(real, swap("star 484 453 0", "star 100 2147483647 0")), "", 0, "", 2,
         "FILE:8: star 100 2147483647 0: outside the star field (x 80..559, y -3..482, size 0..2)",
         "", 0, 0},
        {"an endless pause", paused + "end 2147483647 0000000000000000 score 0 wave 1\n", "", 0, "",
         2,
         "FILE:317: end at frame 2147483647 is past the longest game a replay may hold (1296000 "
         "frames, six hours)",
         "", 0, 0},
        {"an endless pause without checks",
         paused + "end 1296000 0000000000000000 score 0 wave 1\n", "", 0, "", 2,
         "FILE:317: no check line from frame 360 to frame 1296000 (the game writes one every 60 "
         "frames)",
         "", 0, 0},
        {"a million events on one frame", to360, "361 move 300 400\n", 1000000, after360, 2,
         "FILE:1316: more than 1000 input lines for frame 361", "", 0, 1 << 21},
        {"ten million events on one frame", to360, "361 move 300 400\n", 10000000, after360, 2,
         "FILE:1316: more than 1000 input lines for frame 361", "", 0, 1 << 21},
    };
    for (const auto& c : cases) {
        vx::test::RunFolder dir;
        const Verdict o = verifyforged(dir, c.head, c.flood, c.repeat, c.tail);
        EXPECT_EQ(o.status, c.status) << c.name << ": " << o.error << o.out;
        EXPECT_EQ(o.error, c.error) << c.name;
        EXPECT_EQ(o.out, c.out) << c.name;
        EXPECT_LE(o.frames, c.frames) << c.name;
        if (c.repeat > 0) {
            EXPECT_LE(o.written, static_cast<long long>(c.head.size()) + c.bytes) << c.name;
        }
    }
    // Unaltered, the same game replays to its score, from a file and through
    // the pipe with a flood of comments, which cost their reading and nothing more.
    vx::test::RunFolder dir;
    for (long long comments : {0, 100000}) {
        const Verdict o = verifyforged(dir, to360, "# a comment\n", comments, after360);
        EXPECT_EQ(o.status, 0) << o.error;
        EXPECT_EQ(o.out, "replay ok: frames 1708 score 450 wave 1\n");
    }
}

// The header's rules hold for the start of a real game, whatever the volumes.
TEST(ReplayProof, EveryVolumeAPauseCanSetIsAStart) {
    vx::HeadlessPlatform pf;
    vx::Game g(pf);
    // The volumes a game starts with, as the rules take them.
    EXPECT_EQ(g.musicstep, vx::kVolumeSteps);
    EXPECT_EQ(g.musicvol, 1.0f);
    EXPECT_EQ(g.sfxstep, vx::kVolumeSteps / 2);
    EXPECT_EQ(g.sfxvol, 0.5f);
    vx::ReplayStart s;
    s.shellints = {0, 1, 0, 0, 0, 0, 10, 120, 0, 0, 0, 0, 0, 1, 0, 10, 5};
    s.shellfloats = {1.0f, 1.0f, 0.5f};
    ASSERT_EQ(vx::checkshell(s), "");
    // F2 and F3 pressed 30 times each: every step on the way is a start.
    for (int i = 0; i < 30; ++i) {
        vx::stepvolume(s.shellints[15], s.shellfloats[1]);
        vx::stepvolume(s.shellints[16], s.shellfloats[2]);
        EXPECT_EQ(vx::checkshell(s), "") << "step " << i;
    }
    // The same steps with a volume a hair off are not.
    s.shellfloats[2] = std::nextafter(s.shellfloats[2], 2.0f);
    EXPECT_NE(vx::checkshell(s), "");
}

}  // namespace
