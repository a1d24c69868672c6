// A gamepad drives the game's own pointer and presses its own buttons and
// keys, so the frames, and the replays, cannot tell it from a mouse and a
// keyboard. The mapping is read once per game frame from the pad's state, on
// the desktop (SDL's game controllers) and in the browser (the Gamepad API).
#pragma once

#include <array>

#include "platform/input.h"

namespace vx {

class InputSink;

// One pad as read in one frame, in the layout every mapped pad shares.
struct PadState {
    float lx = 0, ly = 0;  // left stick, -1 to 1, right and down positive
    float lt = 0, rt = 0;  // triggers, 0 to 1
    bool up = false, down = false, left = false, right = false;  // the d-pad
    bool a = false, b = false, start = false, back = false, lb = false, rb = false;
};

// The stick's travel that moves nothing (a resting stick seldom reads 0).
inline constexpr double kPadDeadZone = 0.2;
// Picture pixels per frame at full deflection: the ship's box (450 pixels
// wide) crossed in half a second.
inline constexpr double kPadTopSpeed = 15.0;
// The d-pad starts at this deflection and reaches full deflection after
// kPadRampFrames held, so a tap nudges and a hold crosses the box.
inline constexpr double kPadRampStart = 0.5;
inline constexpr int kPadRampFrames = 30;
// A trigger presses past the first and lets go below the second.
inline constexpr float kTriggerOn = 0.5f, kTriggerOff = 0.25f;

// Pointer speed in picture pixels per frame for a deflection (the stick's
// distance from its centre, 0 to 1): nothing inside the dead zone, then
// rising with the square of the travel past it, up to the top speed.
double padspeed(double deflection);

struct KeyChange {
    Key key;
    bool down;
    bool operator==(const KeyChange&) const = default;
};

// What one frame of a pad does: the pointer's motion in picture pixels and
// the keys and buttons pressed or let go, in order.
struct PadFrame {
    double dx = 0, dy = 0;
    std::array<KeyChange, 6> changes{};
    int count = 0;
};

// The key a pad's Start stands for now: Space where the game reads Space (in
// play, on the pause screen), otherwise the left button where the game reads
// that (the splash, the title screen), otherwise Space, kept for the next
// frame of play as a keyboard's would be.
Key startkey(const Input& in);

class PadMapper {
  public:
    // One frame of the pad. startkey: what Start stands for this frame.
    PadFrame step(const PadState& s, Key startkey);

  private:
    enum Control { fire, hyper, start, back, music, effects, controls };
    std::array<bool, controls> held_{};
    bool rt_ = false, lt_ = false;  // the triggers past their press point
    Key startas_ = Key::space;      // what the held Start pressed
    int dpadctr_ = 0;               // frames the d-pad has been held
};

// Gives a frame's key changes to the game's input and to the recorder.
void presspad(const PadFrame& f, Input& in, InputSink* sink);

}  // namespace vx
