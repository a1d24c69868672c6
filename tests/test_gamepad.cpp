// A gamepad as the game's pointer and buttons: the stick's deflection as the
// pointer's motion per frame, the d-pad's ramp, the buttons and triggers as
// presses, and what Start stands for on each screen.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gamepad.h"
#include "platform/platform.h"
#include "platform/pointer.h"

namespace {

using vx::Key;
using vx::PadState;

TEST(Gamepad, DeflectionMovesThePointerPerFrame) {
    struct Case {
        const char* what;
        float lx, ly;
        double dx, dy;
    };
    const Case table[] = {
        {"at rest", 0, 0, 0, 0},
        {"inside the dead zone", 0.15f, -0.1f, 0, 0},
        {"at the dead zone's edge", 0.2f, 0, 0, 0},
        {"a quarter of the travel past it", 0.4f, 0, 15 * 0.25 * 0.25, 0},
        {"half the travel", 0, 0.6f, 0, 15 * 0.5 * 0.5},
        {"full left", -1, 0, -15, 0},
        {"full up", 0, -1, 0, -15},
        {"full on a slant", 0.6f, -0.8f, 9, -12},
        {"a square pad's corner, no faster", 1, 1, 10.6066017, 10.6066017},
    };
    for (const Case& c : table) {
        vx::PadMapper pad;
        PadState s;
        s.lx = c.lx, s.ly = c.ly;
        vx::PadFrame f = pad.step(s, Key::space);
        EXPECT_NEAR(f.dx, c.dx, 1e-5) << c.what;
        EXPECT_NEAR(f.dy, c.dy, 1e-5) << c.what;
        EXPECT_EQ(f.count, 0) << c.what;
    }
}

TEST(Gamepad, DpadRampsUpToTopSpeed) {
    // Per frame held: frame 1 at half deflection, full from frame 31 on.
    struct Case {
        int frame;
        double dx;
    };
    const double half = 15 * 0.375 * 0.375;
    const Case table[] = {{1, half}, {16, 15 * 0.6875 * 0.6875}, {31, 15}, {90, 15}};
    vx::PadMapper pad;
    PadState s;
    s.right = true;
    int at = 0;
    for (const Case& c : table) {
        vx::PadFrame f;
        while (at < c.frame) f = pad.step(s, Key::space), ++at;
        EXPECT_NEAR(f.dx, c.dx, 1e-9) << "frame " << c.frame;
        EXPECT_EQ(f.dy, 0) << "frame " << c.frame;
    }
    // Let go and pressed again: back to the start of the ramp, on a slant now.
    pad.step(PadState{}, Key::space);
    s.up = true;
    vx::PadFrame f = pad.step(s, Key::space);
    EXPECT_NEAR(f.dx, half / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(f.dy, -half / std::sqrt(2.0), 1e-9);
}

TEST(Gamepad, SlowMotionCarriesFractionsAndFullSpeedCrossesTheBox) {
    // A slight deflection moves 0.234375 pixels a frame: 64 frames make 15.
    vx::PadMapper pad;
    vx::GamePointer p;
    PadState s;
    s.lx = 0.3f;
    for (int i = 0; i < 64; ++i) {
        vx::PadFrame f = pad.step(s, Key::space);
        p.moveby(f.dx, f.dy, 1.0);
    }
    EXPECT_EQ(p.x(), 320 + 15);
    // Full right from the box's left edge (95) reaches its right edge (545)
    // in half a second.
    p.moveto(95, 400);
    s.lx = 1;
    int frames = 0;
    while (p.x() < 545) {
        vx::PadFrame f = pad.step(s, Key::space);
        p.moveby(f.dx, f.dy, 1.0);
        ++frames;
    }
    EXPECT_EQ(frames, 30);
}

// One frame of the pad's buttons: what is held, and the changes expected.
struct Buttons {
    bool a = false, b = false, start = false, back = false, lb = false, rb = false;
    float lt = 0, rt = 0;
};

std::vector<vx::KeyChange> changes(const vx::PadFrame& f) {
    return {f.changes.begin(), f.changes.begin() + f.count};
}

TEST(Gamepad, ButtonsPressTheGamesButtonsAndKeys) {
    struct Step {
        Buttons held;
        std::vector<vx::KeyChange> want;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Key L = Key::mouseleft, R = Key::mouseright;
    const Case table[] = {
        {"A is one left press per press, held or not",
         {{{.a = true}, {{L, true}}},
          {{.a = true}, {}},
          {{}, {{L, false}}},
          {{.a = true}, {{L, true}}}}},
        {"the right trigger presses past half, lets go below a quarter",
         {{{.rt = 0.4f}, {}},
          {{.rt = 0.6f}, {{L, true}}},
          {{.rt = 0.3f}, {}},
          {{.rt = 0.2f}, {{L, false}}},
          {{.rt = 0.9f}, {{L, true}}}}},
        {"A and the right trigger together are one press",
         {{{.a = true}, {{L, true}}},
          {{.a = true, .rt = 1}, {}},
          {{.rt = 1}, {}},
          {{}, {{L, false}}}}},
        {"B and the left trigger are the right button",
         {{{.b = true}, {{R, true}}},
          {{}, {{R, false}}},
          {{.lt = 0.7f}, {{R, true}}},
          {{}, {{R, false}}}}},
        {"Back is F1, the shoulders F2 and F3",
         {{{.back = true}, {{Key::f1, true}}},
          {{.lb = true}, {{Key::f1, false}, {Key::f2, true}}},
          {{.rb = true}, {{Key::f2, false}, {Key::f3, true}}},
          {{}, {{Key::f3, false}}}}},
        {"Start is Space here",
         {{{.start = true}, {{Key::space, true}}}, {{}, {{Key::space, false}}}}},
        {"fire and hyperspace in one frame", {{{.a = true, .b = true}, {{L, true}, {R, true}}}}},
    };
    for (const Case& c : table) {
        vx::PadMapper pad;
        int n = 0;
        for (const Step& st : c.steps) {
            PadState s;
            s.a = st.held.a, s.b = st.held.b, s.start = st.held.start, s.back = st.held.back;
            s.lb = st.held.lb, s.rb = st.held.rb, s.lt = st.held.lt, s.rt = st.held.rt;
            EXPECT_EQ(changes(pad.step(s, Key::space)), st.want) << c.what << ", step " << n;
            ++n;
        }
    }
}

TEST(Gamepad, StartStandsForWhatTheGameListensFor) {
    // The keys the game read in the last frame, and what Start is then.
    struct Case {
        const char* where;
        std::vector<Key> read;
        Key start;
    };
    const Case table[] = {
        {"play reads the left button and Space", {Key::mouseleft, Key::space}, Key::space},
        {"the pause reads Space and the left button", {Key::space, Key::mouseleft}, Key::space},
        {"the splash and the title read the left button", {Key::mouseleft}, Key::mouseleft},
        {"get-ready reads neither", {Key::f1}, Key::space},
    };
    for (const Case& c : table) {
        vx::Input in;
        in.hit(Key::space);  // an earlier frame's reads are forgotten
        in.forgetasked();
        for (Key k : c.read) in.hit(k);
        EXPECT_EQ(vx::startkey(in), c.start) << c.where;
    }
    // Start lets go of the key it pressed, whatever it would stand for by then.
    vx::PadMapper pad;
    PadState s;
    s.start = true;
    EXPECT_EQ(changes(pad.step(s, Key::mouseleft)),
              (std::vector<vx::KeyChange>{{Key::mouseleft, true}}));
    EXPECT_EQ(changes(pad.step(PadState{}, Key::space)),
              (std::vector<vx::KeyChange>{{Key::mouseleft, false}}));
}

TEST(Gamepad, PressesReachTheInputAndTheRecorder) {
    struct Sink : vx::InputSink {
        std::vector<vx::KeyChange> keys;
        void key(Key k, bool down) override { keys.push_back({k, down}); }
        void pointer(int, int) override {}
        void suspend(bool) override {}
        void quit() override {}
    } sink;
    vx::Input in;
    vx::PadMapper pad;
    PadState s;
    s.a = true;
    vx::presspad(pad.step(s, Key::space), in, &sink);
    EXPECT_TRUE(in.down(Key::mouseleft));
    EXPECT_EQ(in.pending(Key::mouseleft), 1);
    vx::presspad(pad.step(PadState{}, Key::space), in, &sink);
    EXPECT_FALSE(in.down(Key::mouseleft));
    EXPECT_EQ(in.pending(Key::mouseleft), 1);  // counted until read
    EXPECT_EQ(sink.keys,
              (std::vector<vx::KeyChange>{{Key::mouseleft, true}, {Key::mouseleft, false}}));
}

}  // namespace
