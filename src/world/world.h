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

// The seven entity lists, declared here once: a row is the entity type, the
// list's name and the members it has room for before it grows. World's members,
// the clear of the playfield, the state hash, the trace and every other walk
// over all of them follow this order; the frame walks them in its own
// (framesteps). The gameplay lists come first; the stars, which outlast a game,
// last. A new list is a new row here and nothing else.
#define VX_ENTITY_LISTS(GAMEPLAY, STARS)    \
    GAMEPLAY(lazershot_tag, shotlist, 512)  \
    GAMEPLAY(starbee_tag, beelist, 256)     \
    GAMEPLAY(beeshot_tag, beeshotlist, 256) \
    GAMEPLAY(beesplat_tag, splatlist, 128)  \
    GAMEPLAY(points_tag, pointslist, 128)   \
    GAMEPLAY(particle_tag, partlist, 1024)  \
    STARS(starfield_tag, starlist, 300)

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
#define VX_LIST_MEMBER(T, name, reserve) EntityList<T> name{#name, reserve};
    VX_ENTITY_LISTS(VX_LIST_MEMBER, VX_LIST_MEMBER)
#undef VX_LIST_MEMBER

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

// Calls f on every entity list in the order of VX_ENTITY_LISTS: the gameplay
// lists, then the stars.
template <class W, class F>
void eachlist(W& w, F&& f) {
#define VX_LIST_VISIT(T, name, reserve) f(w.name);
    VX_ENTITY_LISTS(VX_LIST_VISIT, VX_LIST_VISIT)
#undef VX_LIST_VISIT
}

// Calls f on each gameplay list in the order of VX_ENTITY_LISTS: every entity
// list but the stars.
template <class W, class F>
void eachplaylist(W& w, F&& f) {
#define VX_LIST_VISIT(T, name, reserve) f(w.name);
#define VX_LIST_SKIP(T, name, reserve)
    VX_ENTITY_LISTS(VX_LIST_VISIT, VX_LIST_SKIP)
#undef VX_LIST_SKIP
#undef VX_LIST_VISIT
}

// Empties the gameplay lists.
void clearplayfield(World& w);

}  // namespace vx
