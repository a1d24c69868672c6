// The simulator run in-process, for every test that runs it: a fresh run
// folder, a script written beside it, one run with what it printed caught
// (runsim), and a run kept as a summary of every presented frame (simulate).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/game.h"
#include "sim.h"

namespace vx::test {

// The checked-in replays, each with the traces it must give.
inline const std::filesystem::path kReplayDir =
    std::filesystem::path(VEXALOID_SOURCE_DIR) / "tests/replays";

// The whole of a file ("" when it cannot be read).
inline std::string readtext(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct FrameInfo {
    int frame = 0;
    std::string screen;
    int titlescr = 0, getready = 0, control = 0, wavedone = 0, gameover = 0;
    int wavetype = 0, wavesize = 0, spawndelay = 0, killctr = 0, seqtmr = 0;
    float fadealpha = 0, musicvol = 0, sfxvol = 0;
    player_tag player;
    std::map<std::string, size_t> lists;  // members of each gameplay list, by its name
    bool pauseimg = false;                // the pause's frozen picture is held
    std::vector<std::string> sfx, music, texts;
};

// A run folder with the build's sound files linked into its data/, inside a
// folder of its own so that its ../config belongs to the test alone.
class RunFolder {
  public:
    RunFolder() {
        char tmpl[] = "/tmp/vexaloid-test-XXXXXX";
        root_ = mkdtemp(tmpl);
        path_ = root_ + "/game";
        std::filesystem::create_directories(path_ + "/data");
        std::filesystem::path built = std::string(VEXALOID_BINARY_DIR) + "/data";
        if (std::filesystem::exists(built))
            for (const auto& e : std::filesystem::directory_iterator(built))
                if (e.path().extension() == ".wav")
                    std::filesystem::create_symlink(
                        e.path(), path_ + "/data/" + e.path().filename().string());
    }
    ~RunFolder() { std::filesystem::remove_all(root_); }
    const std::string& path() const { return path_; }
    std::string file(const std::string& rel) const { return path_ + "/" + rel; }
    // The shared settings file beside the game's folder.
    std::string settingsfile() const {
        std::filesystem::create_directories(root_ + "/config");
        return root_ + "/config/settings.cfg";
    }
    // An input script written beside the game's folder; its path.
    std::string script(const std::string& text) const {
        const std::string path = root_ + "/script.txt";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

  private:
    std::string root_, path_;
};

// What a run of the simulator gave back.
struct SimOutput {
    int status = 0;
    std::string error;     // its message, which vexaloid-sim prints on stderr
    std::string out, err;  // what the run itself printed on stdout and stderr
};

// Runs the simulator in-process with these options, catching what it prints.
inline SimOutput runsim(const sim::Options& opt) {
    SimOutput o;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    o.status = sim::run(opt, o.error);
    o.err = testing::internal::GetCapturedStderr();
    o.out = testing::internal::GetCapturedStdout();
    return o;
}

// vexaloid-sim --replay FILE, in-process.
inline SimOutput verifyreplay(const RunFolder& dir, const std::string& file,
                              const std::string& trace = "", bool alwaysdraw = false) {
    sim::Options opt;
    opt.dir = dir.path();
    opt.replay = file;
    opt.trace = trace;
    opt.alwaysdraw = alwaysdraw;
    return runsim(opt);
}

struct SimResult : SimOutput {
    std::vector<FrameInfo> frames;  // frames[i] is frame i + 1
    const FrameInfo& at(int frame) const { return frames.at(static_cast<size_t>(frame - 1)); }
    // The first frame at or after `from` whose summary satisfies pred, or 0.
    template <class P>
    int find(P pred, int from = 1) const {
        for (size_t i = static_cast<size_t>(from - 1); i < frames.size(); ++i)
            if (pred(frames[i])) return frames[i].frame;
        return 0;
    }
};

// A script run in the folder for up to `frames` pictures, summed up frame by frame.
inline SimResult simulate(const RunFolder& dir, const std::string& script, long long frames,
                          uint32_t seed = 1) {
    sim::Options opt;
    opt.dir = dir.path();
    opt.seed = seed;
    opt.frames = frames;
    opt.input = dir.script(script);
    SimResult r;
    opt.onframe = [&r](const Game& g, int frame) {
        FrameInfo f;
        f.frame = frame;
        f.screen = g.screen;
        f.titlescr = g.titlescr, f.getready = g.getready, f.control = g.control;
        f.wavedone = g.wavedone, f.gameover = g.gameover, f.wavetype = g.wavetype;
        f.wavesize = g.wavesize, f.spawndelay = g.spawndelay, f.killctr = g.killctr,
        f.seqtmr = g.seqtmr;
        f.fadealpha = g.fadealpha, f.musicvol = g.musicvol, f.sfxvol = g.sfxvol;
        f.player = g.player;
        eachplaylist(g, [&f](const auto& list) { f.lists[list.name()] = list.size(); });
        f.pauseimg = !g.pauseimg.pixels.empty();
        for (Sfx s : g.snd.log.sfx) f.sfx.emplace_back(kSfxNames[s]);
        f.music = g.snd.log.music;
        for (const DrawOp& op : g.gfx.ops())
            if (op.kind == OpKind::text) f.texts.emplace_back(g.gfx.text(op));
        r.frames.push_back(std::move(f));
    };
    static_cast<SimOutput&>(r) = runsim(opt);
    return r;
}

}  // namespace vx::test
