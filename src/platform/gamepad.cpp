#include "platform/gamepad.h"

#include <algorithm>
#include <cmath>

#include "platform/platform.h"

namespace vx {

double padspeed(double deflection) {
    double travel = std::clamp((deflection - kPadDeadZone) / (1.0 - kPadDeadZone), 0.0, 1.0);
    return kPadTopSpeed * travel * travel;
}

Key startkey(const Input& in) {
    if (in.asked(Key::space)) return Key::space;
    if (in.asked(Key::mouseleft)) return Key::mouseleft;
    return Key::space;
}

PadFrame PadMapper::step(const PadState& s, Key startkey) {
    PadFrame f;

    // The stick and the d-pad add up; the pointer moves along their sum at
    // the speed of its length.
    int hx = (s.right ? 1 : 0) - (s.left ? 1 : 0), hy = (s.down ? 1 : 0) - (s.up ? 1 : 0);
    dpadctr_ = hx || hy ? dpadctr_ + 1 : 0;
    double vx = s.lx, vy = s.ly;
    if (hx || hy) {
        double ramp = kPadRampStart + (1.0 - kPadRampStart) * (dpadctr_ - 1) / kPadRampFrames;
        double k = std::min(1.0, ramp) / std::hypot(hx, hy);
        vx += hx * k, vy += hy * k;
    }
    double len = std::hypot(vx, vy);
    if (len > 0) {
        double v = padspeed(std::min(len, 1.0)) / len;
        f.dx = vx * v, f.dy = vy * v;
    }

    // A trigger presses once past its press point and again only after it was
    // let go below its release point.
    rt_ = rt_ ? s.rt > kTriggerOff : s.rt > kTriggerOn;
    lt_ = lt_ ? s.lt > kTriggerOff : s.lt > kTriggerOn;
    const bool now[controls] = {s.a || rt_, s.b || lt_, s.start, s.back, s.lb, s.rb};
    const Key keys[controls] = {Key::mouseleft, Key::mouseright, startas_,
                                Key::f1,        Key::f2,         Key::f3};
    for (int c = 0; c < controls; ++c) {
        if (now[c] == held_[c]) continue;
        held_[c] = now[c];
        Key k = keys[c];
        if (c == start && now[c]) k = startas_ = startkey;
        f.changes[f.count++] = {k, now[c]};
    }
    return f;
}

void presspad(const PadFrame& f, Input& in, InputSink* sink) {
    for (int i = 0; i < f.count; ++i) {
        const KeyChange& c = f.changes[i];
        if (c.down)
            in.press(c.key);
        else
            in.release(c.key);
        if (sink) sink->key(c.key, c.down);
    }
}

}  // namespace vx
