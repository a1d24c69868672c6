// The bees: every update runs these steps in order: colour back to white, the
// kind's own step, the ship test of a kind that harms it, the shot pass and the
// drawing. The last three run even when the kind's step has taken the bee out
// of beelist (a merge, a bonus bee scoring or escaping, an attract bee leaving
// the bottom), so a bee is always shot-tested and drawn in the frame it goes.
// What differs between kinds is in their rows (beekind.h), one file each.
#include "world/bees/starbee.h"

#include "world/bees/beekind.h"
#include "world/bees/shiphit.h"
#include "world/world.h"

namespace vx {

namespace {

// Conservative box test of a laser shot against the bee's placed frame, so
// shots far from the bee cost a few comparisons and no placement.
bool nearbee(const Placement& bee, const Image& shot, int sx, int sy) {
    float left = static_cast<float>(sx) - shot.hx;
    float top = static_cast<float>(sy) - shot.hy;
    float right = left + static_cast<float>(shot.width);
    float bottom = top + static_cast<float>(shot.height);
    return left - 1.0f < static_cast<float>(bee.x1) && right + 1.0f > static_cast<float>(bee.x0) &&
           top - 1.0f < static_cast<float>(bee.y1) && bottom + 1.0f > static_cast<float>(bee.y0);
}

// The first laser shot (not a tracer) that overlaps the bee meets the kind's hit.
void shotpass(World& g, const BeeKind& kind, starbee_tag& bee) {
    if (g.shotlist.empty()) return;
    const Image& shotimg = g.img.shotimg;
    // The bee's frame is placed once; every shot is tested against it.
    const Placement beepl(g.img.beeimg, bee.frame, static_cast<float>(toint(bee.x)),
                          static_cast<float>(toint(bee.y)), bee.scale, bee.scale, bee.rotation);
    if (beepl.empty) return;
    bool done = false;
    g.shotlist.walk([&](lazershot_tag& shot) {
        if (done || shot.tracer != 0) return;
        if (!nearbee(beepl, shotimg, shot.x, shot.y)) return;
        const Placement shotpl(shotimg, 0, static_cast<float>(shot.x), static_cast<float>(shot.y),
                               1.0f, 1.0f, 0.0f);
        if (!imagesoverlap(shotpl, beepl)) return;
        done = kind.hit(g, bee, shot);
    });
}

}  // namespace

const BeeKind* beekind(int btype) {
    const auto i = static_cast<size_t>(btype);
    return btype >= 0 && i < kBeeKinds.size() ? kBeeKinds[i] : nullptr;
}

int toint(float v) {
    return static_cast<int>(v);
}

void turndown(starbee_tag& bee) {
    if (bee.rotation <= 180.0f)
        bee.rotation += 1.0f;
    else
        bee.rotation -= 1.0f;
}

void movealong(starbee_tag& bee) {
    float speed = static_cast<float>(bee.speed);
    bee.x += sindeg(bee.rotation) * speed;
    bee.y -= cosdeg(bee.rotation) * speed;
}

BeeMotion headingmotion(const starbee_tag& bee) {
    float speed = static_cast<float>(bee.speed);
    return {sindeg(bee.rotation) * speed, -cosdeg(bee.rotation) * speed};
}

void beginbee(World& g, const starbee_tag& bee) {
    g.gfx.setalpha(bee.alpha);
    g.gfx.setblend(kBlendAlpha);
}

void drawbeeimage(World& g, const starbee_tag& bee) {
    DrawLayer& gfx = g.gfx;
    gfx.setrotation(bee.rotation);
    gfx.setscale(bee.scale, bee.scale);
    gfx.drawimage(g.img.beeimg, bee.x, bee.y, bee.frame);
    gfx.setcolor(255, 255, 255);
    gfx.setrotation(0.0f);
    gfx.setscale(1.0f, 1.0f);
    gfx.setalpha(1.0f);
}

void drawbee(World& g, starbee_tag& bee) {
    beginbee(g, bee);
    ++bee.frame;
    if (bee.frame > 2) bee.frame = 0;
    drawbeeimage(g, bee);
}

int starbee_tag::Create(World& g, int btype, float x, float y, float scale, int spawnid,
                        int valueid) {
    if (const BeeKind* kind = beekind(btype)) kind->create(g, x, y, scale, spawnid, valueid);
    return 0;
}

void starbee_tag::update(World& g) {
    g.gfx.setcolor(255, 255, 255);
    const BeeKind* kind = beekind(btype);
    if (!kind) return;
    kind->step(g, *this);
    if (kind->harmsship && g.titlescr == 0 && touchesship(g, x, y)) destroyship(g);
    shotpass(g, *kind, *this);
    kind->draw(g, *this);
}

}  // namespace vx
