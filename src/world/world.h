// The game world's state: the ship, the seven entity lists, the wave's counters
// and what the rules draw and sound with. Every rule takes a World; it knows
// nothing of screens, files or replays (the shell's Game holds one and adds them).
#pragma once

#include <array>

#include "assets/assets.h"
#include "audio/audio.h"
#include "platform/mathx.h"
#include "platform/platform.h"
#include "world/bees/beeshot.h"
#include "world/bees/starbee.h"
#include "world/effects/beesplat.h"
#include "world/effects/particle.h"
#include "world/effects/points.h"
#include "world/lists/entitylist.h"
#include "world/ship/lazershot.h"
#include "world/ship/player.h"
#include "world/stars/starfield.h"

namespace vx {

// The playfield between the side bars: kPlayLeft <= x < kPlayRight.
constexpr int kPlayLeft = 80;
constexpr int kPlayRight = 560;

// The wave kinds, the values of wavetype: two normal waves, then a bonus round.
constexpr int kNormalWaveA = 0;
constexpr int kNormalWaveB = 1;
constexpr int kBonusRound = 2;

constexpr std::array<int, 8> speedtab = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr std::array<int, 8> valuetab = {25, 50, 100, 200, 400, 800, 1600, 3200};

struct World {
    explicit World(Platform& platform) : pf(platform), gfx(platform.gfx), input(platform.input) {}

    Platform& pf;  // the pointer the ship follows
    DrawLayer& gfx;
    Input& input;
    Rng rng;

    // The title screen's attract play runs: no ship to hit, nothing scored.
    int titlescr = 0;
    // The player steers; a destroyed ship ends it and sets gameover.
    int control = 0, gameover = 0;
    // Wave counters
    int wavetype = 0, spawndelay = 30, spawntmr = 0, spawnctr = 0, madectr = 0, wavesize = 0;
    int killctr = 0, escapectr = 0;

    player_tag player;
    EntityList<lazershot_tag> shotlist{"shotlist", 512};
    EntityList<starbee_tag> beelist{"beelist", 256};
    EntityList<beeshot_tag> beeshotlist{"beeshotlist", 256};
    EntityList<beesplat_tag> splatlist{"splatlist", 128};
    EntityList<points_tag> pointslist{"pointslist", 128};
    EntityList<particle_tag> partlist{"partlist", 1024};
    EntityList<starfield_tag> starlist{"starlist", 300};

    Images img;
    Audio snd;
    float sfxvol = 0.5f;  // set by the pause screen
};

// The world's sounds: effects at the effects volume, and the music stopped
// when the ship is destroyed.
inline void playsfx(World& w, Sfx s) {
    playsfx(w.snd, s, w.sfxvol);
}
inline void stopmusic(World& w) {
    stopmusic(w.snd);
}

// Walks a list, calling each member's update.
template <class T>
void walk(World& w, EntityList<T>& list) {
    list.walk([&w](T& e) { e.update(w); });
}

// Calls f on each gameplay list in declaration order: every entity list but the
// stars. A new gameplay list is added here and in World, nowhere else.
template <class W, class F>
void eachplaylist(W& w, F&& f) {
    f(w.shotlist);
    f(w.beelist);
    f(w.beeshotlist);
    f(w.splatlist);
    f(w.pointslist);
    f(w.partlist);
}

// Calls f on every entity list in declaration order: the gameplay lists, then
// the stars.
template <class W, class F>
void eachlist(W& w, F&& f) {
    eachplaylist(w, f);
    f(w.starlist);
}

// Empties the gameplay lists.
void clearplayfield(World& w);

}  // namespace vx
