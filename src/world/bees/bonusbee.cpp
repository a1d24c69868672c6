// The bonus bee of a bonus round: it crosses the playfield flickering; each
// shot knocks it spinning upward and raises its multiplier, and reaching the
// bonus boards at the top scores it by the zone it rose into.
#include <string>

#include "world/bees/beekind.h"
#include "world/world.h"

namespace vx {

namespace {

void create(World& g, float, float, float, int, int) {
    int side = toint(g.rng.rnd(0.0f, 2.0f));
    starbee_tag& b = g.beelist.add();
    b.btype = kBonusBee;
    playsfx(g, sswarmsnd);
    b.alpha = 1.0f;
    b.speed = toint(g.rng.rnd(2.0f, 6.0f));
    b.scale = 0.5f;
    b.y = g.rng.rnd(200.0f, 300.0f);
    if (side == 0) {
        b.x = 60.0f;
        b.rotation = g.rng.rnd(45.0f, 90.0f);
    } else {
        b.x = 580.0f;
        b.rotation = g.rng.rnd(270.0f, 315.0f);
    }
}

void step(World& g, starbee_tag& bee) {
    if (bee.spinning == 1) {
        bee.x += static_cast<float>(bee.speed);
        bee.y += bee.ystp;
        if (bee.x < kPlayLeft || bee.x > kPlayRight) bee.speed = -bee.speed;
        bee.ystp += 0.06f;
        bee.rotation += static_cast<float>(bee.speed) * bee.ystp * 3.0f;
        if (bee.y < 100.0f) {
            // Reached the bonus boards: scores by the zone it rose into.
            playsfx(g, sbdiesnd);
            beesplat_tag::Create(g, bee.x, bee.y, 0.5f);
            particle_tag::Create(g, bee.x, bee.y, 0, 0.5f, 40);
            if (bee.x >= kPlayLeft && bee.x < 240.0f)
                g.player.score += bee.valueid * 125;
            else if (bee.x >= 240.0f && bee.x < 400.0f)
                g.player.score += bee.valueid * 250;
            else if (bee.x >= 400.0f && bee.x < kPlayRight)
                g.player.score += bee.valueid * 500;
            g.beelist.remove(&bee);
        }
    } else {
        // Unhit: flickers in a new random colour every frame.
        int r = toint(g.rng.rnd(0.0f, 255.0f));
        int gr = toint(g.rng.rnd(0.0f, 255.0f));
        int b = toint(g.rng.rnd(0.0f, 255.0f));
        g.gfx.setcolor(r, gr, b);
        turndown(bee);
        movealong(bee);
    }
    if (bee.x < 60.0f || bee.x > 580.0f || bee.y > 480.0f) {
        g.beelist.remove(&bee);
        ++g.escapectr;
    }
}

bool hit(World& g, starbee_tag& bee, lazershot_tag& shot) {
    ++bee.valueid;
    bee.spinning = 1;
    bee.ystp = -4.0f;
    if (static_cast<float>(shot.x) > bee.x) bee.speed = -bee.speed;
    g.shotlist.remove(&shot);
    playsfx(g, sbhitsnd);
    return true;
}

// Spinning, it shows its multiplier above it and stops beating its wings.
void draw(World& g, starbee_tag& bee) {
    if (bee.spinning != 1) return drawbee(g, bee);
    beginbee(g, bee);
    bee.frame = 0;
    g.gfx.setcolor(255, 255, 0);
    g.gfx.drawtext("x" + std::to_string(bee.valueid), bee.x - 8.0f, bee.y - 22.0f);
    g.gfx.setcolor(255, 255, 255);
    drawbeeimage(g, bee);
}

BeeMotion motion(const starbee_tag& bee, int) {
    if (bee.spinning == 1) return {static_cast<float>(bee.speed), bee.ystp};
    return headingmotion(bee);
}

}  // namespace

const BeeKind kBonusKind = {"bonus", create, step, hit, draw, motion, false};

}  // namespace vx
