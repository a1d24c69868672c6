// A star of the background: a small pattern of pixels drifting down at one of
// three speeds, recycled above the top when it leaves the bottom.
#pragma once

namespace vx {

struct World;

constexpr int kStars = 300;
// Rows a star moves between: recycled at kStarTop once it has passed
// kStarBottom, two rows below the screen, so the halo of the largest stars has
// left the picture.
constexpr int kStarTop = -3;
constexpr int kStarBottom = 482;
// Sizes 0 (the largest, fastest) to 2.
constexpr int kStarSizes = 3;

struct starfield_tag {
    int x = 0;
    int y = 0;
    int size = 0;

    static void Create(World& g);  // all 300 stars
    void update(World& g);

    template <class V>
    void visit(V&& v) const {
        v("x", x), v("y", y), v("size", size);
    }
};

}  // namespace vx
