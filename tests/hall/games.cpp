/*
 * Produces replay texts for the hall tests by running the simulator binary in temporary folders.
 * script builds the simulator's input, and record runs it and reads back its replay files in name
 * order. realgame, longgame and recordedgames keep their results in function statics, so each is
 * made once per test program, while scriptedgame and gamefrom record anew on every call.
 */
#include "games.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "stores.h"

namespace hall::test {

std::string readfile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened throws instead of reading as empty.
    if (!f) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

const std::string& realgame() {
    // Read on the first call, from the source tree, and shared by every later call.
    static const std::string text =
        readfile(std::string(VEXALOID_SOURCE_DIR) + "/tests/replays/real_game_450.vxr");
    return text;
}

namespace {

// 40 games: each started by a click, 290 frames of the ship sweeping and
// firing every eighth frame, then F1 back to the title screen.
std::string script() {
    // The first click comes at frame 30 and the games start at b = 90, 790, 1490 and so on, 700
    // frames apart.
    std::string s = "30 tap left\n";
    int b = 90;
    for (int g = 0; g < 40; ++g, b += 700) {
        s += std::to_string(b) + " tap left\n";
        int x = 300;
        // f runs b+270, b+278, … b+558: 37 moves, each with a click on the same frame.
        for (int f = b + 270; f < b + 560; f += 8) {
            // x steps by 37 inside 120..519, wrapping by 400. Example: from 300, 120 + (180 + 37)
            // % 400 = 337, then 374.
            x = 120 + (x - 120 + 37) % 400;
            s += std::to_string(f) + " move " + std::to_string(x) + " 440\n";
            s += std::to_string(f) + " tap left\n";
        }
        // F1 comes 100 frames before the next game's click.
        s += std::to_string(b + 600) + " tap f1\n";
    }
    // After 40 games b is 90 + 40 × 700 = 28,090, so quit comes 700 frames after the last game
    // began.
    return s + std::to_string(b) + " quit\n";
}

// The simulator run in a fresh folder of dir with the script; its replays.
std::vector<std::string> record(const TempDir& dir, const std::string& name,
                                const std::string& flags) {
    const std::string run = dir.path() + "/" + name;
    std::filesystem::create_directories(run + "/replays");
    std::ofstream(run + "/script.txt") << script();
    const std::string cmd = std::string("cd '") + run + "' && '" + SIM_BIN + "' " + flags +
                            " --input script.txt --record replays >/dev/null 2>&1";
    // A nonzero exit throws; the simulator's own output is discarded.
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("recording failed: " + cmd);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(run + "/replays"))
        files.push_back(e.path().string());
    // Sorted by path, since directory iteration order is unspecified, so games come in name order.
    std::sort(files.begin(), files.end());
    std::vector<std::string> games;
    for (const std::string& f : files) games.push_back(readfile(f));
    return games;
}

}  // namespace

std::string scriptedgame(const std::string& script, const std::string& flags, int timerhz) {
    static TempDir dir;
    static int runs = 0;
    // A static counter names the folders s1, s2 and so on, so no two calls in one program share a
    // folder.
    const std::string base = dir.path() + "/s" + std::to_string(++runs);
    std::filesystem::create_directories(base + "/run/replays");
    if (timerhz) {
        // Eight little-endian 32-bit values; the fourth is the timer rate.
        std::string cfg(32, '\0');
        // Bytes 12 to 15 of 32 zero bytes take timerhz, low byte first. Without timerhz no config
        // folder is written.
        for (int i = 0; i < 4; ++i) cfg[12 + i] = static_cast<char>((timerhz >> (8 * i)) & 255);
        std::filesystem::create_directories(base + "/config");
        std::ofstream(base + "/config/settings.cfg", std::ios::binary) << cfg;
    }
    std::ofstream(base + "/run/script.txt") << script;
    const std::string cmd = "cd '" + base + "/run' && '" + SIM_BIN + "' " + flags +
                            " --input script.txt --record replays >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("recording failed: " + cmd);
    // Returns whichever replay the iteration yields first; an empty folder throws.
    for (const auto& e : std::filesystem::directory_iterator(base + "/run/replays"))
        return readfile(e.path().string());
    throw std::runtime_error("no game was recorded: " + cmd);
}

std::string gamefrom(const std::string& rnghex) {
    static TempDir dir;
    static int runs = 0;
    const auto games =
        record(dir, "from" + std::to_string(++runs), "--frames 780 --start-rng " + rnghex);
    if (games.empty()) throw std::runtime_error("the game from " + rnghex + " was not recorded");
    return games.front();
}

const std::string& longgame() {
    // The autopilot's first game on seed 4 ends at frame 33,720 in 1,118,566
    // bytes (33 a frame); the run stops soon after it (1.3 s of CPU).
    static const std::string text = [] {
        TempDir dir;
        const std::string cmd = "cd '" + dir.path() + "' && '" + SIM_BIN +
                                "' --seed 4 --autopilot --frames 34000 --record . "
                                ">/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("recording failed: " + cmd);
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().extension() == ".vxr" && e.file_size() > (1 << 20))
                return readfile(e.path().string());
        throw std::runtime_error("the autopilot recorded no game past 1 MiB");
    }();
    return text;
}

const std::vector<std::string>& recordedgames(size_t count) {
    static std::vector<std::string> games;
    static TempDir dir;
    // The seed continues from the games already held (after 80 games the next seed is 3), so a
    // larger count extends the list. The result can exceed count by up to 39.
    for (int seed = 1 + static_cast<int>(games.size() / 40); games.size() < count; ++seed) {
        const auto run =
            record(dir, "run" + std::to_string(seed), "--seed " + std::to_string(seed));
        // Every run must give exactly 40 games, one per scripted game.
        if (run.size() != 40)
            throw std::runtime_error("recording made " + std::to_string(run.size()) + " games");
        games.insert(games.end(), run.begin(), run.end());
    }
    return games;
}

}  // namespace hall::test
