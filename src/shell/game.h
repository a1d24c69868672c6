// The whole game's state: the world the rules run in, and the shell's flags,
// counters and tables, the files and the screens' pictures. One instance runs
// the game.
#pragma once

#include <array>
#include <atomic>
#include <string>

#include "persist/persist.h"
#include "platform/paths.h"
#include "world/world.h"

namespace vx {

constexpr std::array<const char*, 3> pausetxt = {
    "** Paused **", "F2=Adjust Music Volume:", "F3=Adjust SoundFX Volume:"};
constexpr std::array<const char*, 11> voltxt = {"(off)", "(10%)", "(20%)", "(30%)",
                                                "(40%)", "(50%)", "(60%)", "(70%)",
                                                "(80%)", "(90%)", "(100%)"};

struct Game;
class HallPlay;

// Told of every picture just before it is shown, and of the program's end:
// the replay recorder and the replay player.
class FrameWatcher {
  public:
    virtual ~FrameWatcher() = default;
    virtual void presented(Game& g) = 0;
    virtual void programending(Game&) {}
    // The platform's watchdog ends the program while the frame loop is held
    // (see Platform::setrescue): called on its thread, it may touch only the
    // watcher's own state, under the watcher's own lock.
    virtual void rescue() {}
};

struct Game : World {
    explicit Game(Platform& platform) : World(platform) {}

    // Where the sounds, the settings and the best score are (portable unless
    // the program entry finds otherwise).
    Paths paths;
    uint64_t seed = 0;  // what the generator was seeded with at start-up

    // Screen flags (titlescr, control and gameover are the world's)
    int getready = 0, wavedone = 0;
    int timerhz = 0;
    // Volumes (sfxvol is the world's)
    float musicvol = 1.0f;
    int musicstep = 10, sfxstep = 5;
    std::string credits = "Vexaloid v1.0 (c) Marrowfinch Softworks - Press ESC to Quit";
    // The window's title (a replay shown says so).
    std::string title = "Vexaloid";
    // The name the program's messages begin with (the simulator speaks as itself).
    const char* program = "vexaloid";

    // Main-loop variables shared by the screens
    float fadealpha = 1.0f;
    int seqtmr = 0;
    int skipbanner = 0;

    Image logoimg;   // only while the splash runs
    Image pauseimg;  // the frozen picture while the pause runs
    HiscoreFile hiscore;
    // The best score as the last frame left it, published for the rescue.
    std::atomic<int32_t> bestsofar{0};

    // What the picture being presented shows, for traces: "title", "pause", ...
    const char* screen = "splash";
    // Set when Escape (or the window's close request) ends the main loop.
    bool quitting = false;
    FrameWatcher* watcher = nullptr;
    // The hall of fame played for; none unless the player named one.
    HallPlay* hall = nullptr;
};

// The services take their part of the game: the sound files from the game's
// folders, the music at its volume, the best score in the player's record.
inline void loadsounds(Game& g) {
    loadsounds(g.snd, g.paths, g.program);
}
inline void playmusic(Game& g, int track) {
    playmusic(g.snd, g.paths, g.program, track, g.musicvol);
}
inline void readsettings(Game& g) {
    if (auto hz = readsettings(g.paths)) g.timerhz = *hz;
}
inline void hiscorefile(Game& g, int save) {
    hiscorefile(g.hiscore, g.paths, g.program, g.player.hscore, save);
}
inline void pausemusic(Game& g) {
    pausemusic(g.snd);
}
inline void resumemusic(Game& g) {
    resumemusic(g.snd);
}
inline void setmusicvolume(Game& g, float v) {
    setmusicvolume(g.snd, v);
}
// Once a game has ended (game over, or F1 back to the title) with a new best
// score, it is stored at once.
inline void storenewbest(Game& g) {
    storenewbest(g.hiscore, g.paths, g.program, g.player.hscore, g.titlescr || g.gameover);
}

}  // namespace vx
