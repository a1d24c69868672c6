#include "shell/replayrules.h"

#include <array>
#include <climits>

#include "platform/floattext.h"
#include "shell/game.h"
#include "shell/options.h"
#include "shell/replay.h"
#include "shell/shell.h"

namespace vx {

namespace {

// Earlier names of this build's rules: the first recordings said "1.0".
constexpr std::array<std::string_view, 1> kSameRules = {"1.0"};

struct Range {
    int lo, hi;
};

// The shell's numbers as the click and the get-ready screen's first step
// leave them, in the order of kReplayShellInts.
constexpr std::array<Range, kReplayShellInts.size()> kShellStart = {{
    {0, 0},                        // titlescr
    {1, 1},                        // getready
    {0, 0},                        // control
    {0, 0},                        // wavedone
    {0, 0},                        // gameover
    {kNormalWaveA, kNormalWaveA},  // wavetype
    {10, 10},                      // wavesize
    {120, 120},                    // spawndelay
    {0, 0},                        // spawntmr
    {0, 0},                        // spawnctr
    {0, 0},                        // madectr
    {0, 0},                        // killctr
    {0, 0},                        // escapectr
    {1, 1},                        // seqtmr
    {0, 0},                        // skipbanner
    {0, kVolumeSteps},             // musicstep: stepped on earlier pauses
    {0, kVolumeSteps},             // sfxstep
}};

// The player's fields in the order of its visit. A hyperspace started just
// before F1 or the end of a game runs down on the title screen; the best
// score is never below 0 once the frame's score display has run (a negative
// record is raised to 0, which marks a new best).
constexpr std::array<Range, 10> kPlayerStart = {{
    {kShipStartX, kShipStartX},  // x
    {kShipStartY, kShipStartY},  // y
    {0, 3},                      // frame
    {0, 0},                      // shotctr
    {0, kHyperFrames - 1},       // hyperctr
    {0, 0},                      // dead
    {0, 0},                      // score
    {0, INT_MAX},                // hscore
    {1, 1},                      // wave
    {0, 1},                      // newhs
}};

std::string outside(const char* line, const char* name, int value, Range r) {
    std::string s = std::string(line) + " " + name + "=" + std::to_string(value) +
                    ": a game starts with " + name;
    if (r.lo == r.hi) return s + "=" + std::to_string(r.lo);
    if (r.hi == INT_MAX) return s + " of at least " + std::to_string(r.lo);
    return s + " " + std::to_string(r.lo) + ".." + std::to_string(r.hi);
}

// Whether a volume is the one its step has: the steps from the volume the
// game starts with, round once through off and up again.
bool volumeofstep(int step, float volume, int startstep, float startvolume) {
    int s = startstep;
    float v = startvolume;
    for (int i = 0; i <= 2 * (kVolumeSteps + 1); ++i) {
        if (s == step && v == volume) return true;
        stepvolume(s, v);
    }
    return false;
}

}  // namespace

bool reproducesversion(std::string_view version) {
    if (version == gameversion()) return true;
    for (std::string_view v : kSameRules)
        if (version == v) return true;
    return false;
}

std::string reproducedversions() {
    std::string s;
    for (std::string_view v : kSameRules) s += std::string(v) + ", ";
    return s + gameversion();
}

std::string checkpointer(const ReplayStart& s) {
    if (s.pointerx == kShipStartX && s.pointery == kShipStartY) return {};
    return "pointer " + std::to_string(s.pointerx) + " " + std::to_string(s.pointery) +
           ": a game starts with the pointer on the ship at " + std::to_string(kShipStartX) + " " +
           std::to_string(kShipStartY);
}

std::string checkshell(const ReplayStart& s) {
    for (size_t i = 0; i < kShellStart.size(); ++i) {
        const Range r = kShellStart[i];
        if (s.shellints[i] < r.lo || s.shellints[i] > r.hi)
            return outside("shell", kReplayShellInts[i], s.shellints[i], r);
    }
    const float fade = s.shellfloats[0], music = s.shellfloats[1], sfx = s.shellfloats[2];
    if (fade != 1.0f) return "shell fadealpha=" + floattext(fade) + ": a game starts with 1";
    // The volumes the game starts with (game.h): music full, effects half.
    const int musicstep = s.shellints[15], sfxstep = s.shellints[16];
    if (!volumeofstep(musicstep, music, kVolumeSteps, 1.0f))
        return "shell musicvol=" + floattext(music) +
               " is not the volume of musicstep=" + std::to_string(musicstep);
    if (!volumeofstep(sfxstep, sfx, kVolumeSteps / 2, 0.5f))
        return "shell sfxvol=" + floattext(sfx) +
               " is not the volume of sfxstep=" + std::to_string(sfxstep);
    return {};
}

std::string checkplayer(const ReplayStart& s) {
    std::string wrong;
    size_t i = 0;
    s.player.visit([&](const char* name, int v) {
        const Range r = kPlayerStart[i++];
        if (wrong.empty() && (v < r.lo || v > r.hi)) wrong = outside("player", name, v, r);
    });
    if (wrong.empty() && s.player.newhs == 1 && s.player.hscore != 0)
        wrong = "player newhs=1 with hscore=" + std::to_string(s.player.hscore) +
                ": a game starts with a new best only over a record below 0, raised to 0";
    return wrong;
}

std::string checkstar(const starfield_tag& star) {
    if (star.x >= kPlayLeft && star.x < kPlayRight && star.y >= kStarTop && star.y <= kStarBottom &&
        star.size >= 0 && star.size < kStarSizes)
        return {};
    return "star " + std::to_string(star.x) + " " + std::to_string(star.y) + " " +
           std::to_string(star.size) + ": outside the star field (x " + std::to_string(kPlayLeft) +
           ".." + std::to_string(kPlayRight - 1) + ", y " + std::to_string(kStarTop) + ".." +
           std::to_string(kStarBottom) + ", size 0.." + std::to_string(kStarSizes - 1) + ")";
}

}  // namespace vx
