/*
 * Seeds the background with kStars stars and moves each one every frame. Create fills starlist
 * from the world's generator; update, called on each star by the list walk, plots the star's
 * pattern, moves it down 3, 2 or 1 rows by size, and sends it back to the top in a fresh column
 * once it passes kStarBottom.
 */
#include "world/stars/starfield.h"

#include "world/world.h"

namespace vx {

namespace {
int randomcolumn(World& g) {
    return static_cast<int>(g.rng.rnd(kPlayLeft, kPlayRight));
}
}  // namespace

void starfield_tag::Create(World& g) {
    // Runs before the generator is seeded, so the first layout never changes.
    for (int i = 0; i < kStars; ++i) {
        starfield_tag& star = g.starlist.add();
        // The switch gives sizes 0 and 1 their own patterns and every other value the single dim
        // pixel.
        star.size = static_cast<int>(g.rng.rnd(0, kStarSizes));
        star.x = randomcolumn(g);
        star.y = static_cast<int>(g.rng.rnd(0, 480));
    }
}

void starfield_tag::update(World& g) {
    DrawLayer& gfx = g.gfx;
    gfx.setblend(kBlendMask);
    // Larger stars are brighter and faster, which gives the parallax.
    switch (size) {
        case 0:
            gfx.setcolor(250, 250, 250);
            gfx.plot(x, y);
            gfx.setcolor(0, 150, 250);
            gfx.plot(x - 1, y);
            gfx.plot(x + 1, y);
            gfx.plot(x, y - 1);
            gfx.plot(x, y + 1);
            gfx.setcolor(0, 100, 150);
            gfx.plot(x - 2, y);
            gfx.plot(x + 2, y);
            gfx.plot(x, y - 2);
            gfx.plot(x, y + 2);
            y += 3;
            break;
        case 1:
            gfx.setcolor(200, 200, 200);
            gfx.plot(x, y);
            gfx.setcolor(0, 50, 100);
            gfx.plot(x - 1, y);
            gfx.plot(x + 1, y);
            gfx.plot(x, y - 1);
            gfx.plot(x, y + 1);
            y += 2;
            break;
        default:
            gfx.setcolor(150, 150, 150);
            gfx.plot(x, y);
            y += 1;
            break;
    }
    // Example: a size-0 star at row 480 moves to 483, past 482, and returns at -3. Its halo then
    // reaches row -1 at most, so it is still off the screen.
    if (y > kStarBottom) {
        x = randomcolumn(g);
        y = kStarTop;
    }
    // Leaves the colour white, as every update must; the mask blend stays set.
    gfx.setcolor(255, 255, 255);
}

}  // namespace vx
