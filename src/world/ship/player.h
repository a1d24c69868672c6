// The player's ship, which also carries the game's progress.
#pragma once

namespace vx {

struct World;

// The box the ship is kept in while steered (inclusive).
constexpr int kShipTop = 280;
constexpr int kShipBottom = 460;
constexpr int kShipLeft = 95;
constexpr int kShipRight = 545;
// Where the ship starts every wave, and how long hyperspace lasts.
constexpr int kShipStartX = 320;
constexpr int kShipStartY = 400;
constexpr int kHyperFrames = 100;

struct player_tag {
    int x = 0;
    int y = 0;
    int frame = 0;
    int shotctr = 0;
    int hyperctr = 0;
    int dead = 0;
    int score = 0;
    int hscore = 0;
    int wave = 0;
    int newhs = 0;

    void reset(World& g);
    void update(World& g, int control);

    template <class V>
    void visit(V&& v) const {
        v("x", x), v("y", y), v("frame", frame), v("shotctr", shotctr), v("hyperctr", hyperctr);
        v("dead", dead), v("score", score), v("hscore", hscore), v("wave", wave), v("newhs", newhs);
    }
};

}  // namespace vx
