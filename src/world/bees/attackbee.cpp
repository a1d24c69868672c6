// The attack bee: made when a swarm merges, it fades in heading up the screen,
// turns down, fires sparks until it dives at the ship's column, and wraps from
// the bottom back to the top until it is shot.
#include "world/bees/beekind.h"
#include "world/bees/beeshot.h"
#include "world/world.h"

namespace vx {

namespace {

bool diving(const starbee_tag& bee) {
    return bee.rotation > 179.0f && bee.rotation < 181.0f;
}

void create(World& g, float x, float y, float scale, int, int valueid) {
    int side = toint(g.rng.rnd(0.0f, 2.0f));
    starbee_tag& b = g.beelist.add();
    b.valueid = valueid;
    b.x = x;
    b.y = y;
    b.btype = kAttackBee;
    // Heading roughly up the screen, tilted right (side 1) or left (side 0).
    b.rotation = side == 1 ? g.rng.rnd(0.0f, 45.0f) : g.rng.rnd(315.0f, 360.0f);
    b.shotctr = toint(g.rng.rnd(20.0f, 100.0f));
    b.alpha = 0.1f;
    b.scale = scale;
    b.speed = speedtab[valueid];
}

void step(World& g, starbee_tag& bee) {
    if (bee.alpha < 1.0f) bee.alpha += 0.04f;
    turndown(bee);
    movealong(bee);
    if (diving(bee)) {
        // Diving: falls faster and drifts toward the ship's column.
        bee.y += 4.0f;
        if (bee.x <= static_cast<float>(g.player.x))
            bee.x += g.rng.rnd(0.1f, 1.0f);
        else
            bee.x -= g.rng.rnd(0.1f, 1.0f);
    } else if (g.titlescr == 0) {
        --bee.shotctr;
        if (bee.shotctr <= 0) {
            bee.shotctr = toint(g.rng.rnd(20.0f, 100.0f));
            beeshot_tag::Create(g, bee.x, bee.y);
        }
    }
    if (bee.x < 30.0f) bee.x = 630.0f;
    if (bee.x > 630.0f) bee.x = 30.0f;
    if (bee.y > 480.0f) {
        if (g.titlescr != 0) {
            g.beelist.remove(&bee);
        } else {
            bee.x = g.rng.rnd(100.0f, 540.0f);
            bee.y = -20.0f;
        }
    }
}

bool hit(World& g, starbee_tag& bee, lazershot_tag& shot) {
    // Still fading in: the shot flies through.
    if (bee.alpha < 1.0f) return false;
    ++g.killctr;
    playsfx(g, bhitsnd);
    playsfx(g, sbdiesnd);
    points_tag::Create(g, bee.x, bee.y, bee.valueid);
    beesplat_tag::Create(g, bee.x, bee.y, bee.scale);
    particle_tag::Create(g, bee.x, bee.y, 0, bee.scale, 15);
    g.player.score += valuetab[bee.valueid];
    g.beelist.remove(&bee);
    g.shotlist.remove(&shot);
    return true;
}

BeeMotion motion(const starbee_tag& bee, int shipx) {
    BeeMotion m = headingmotion(bee);
    if (diving(bee)) {
        m.vy += 4.0f;
        // The drift's mean.
        m.vx += bee.x <= static_cast<float>(shipx) ? 0.55f : -0.55f;
    }
    return m;
}

}  // namespace

const BeeKind kAttackKind = {"attack", create, step, hit, drawbee, motion, true};

}  // namespace vx
