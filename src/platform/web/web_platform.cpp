#include "platform/web/web_platform.h"

#include <GLES3/gl3.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <cstdio>
#include <vector>

#include "platform/gamepad.h"
#include "platform/gl/gl_renderer.h"
#include "platform/mixer.h"
#include "platform/pointer.h"

extern "C" {
void vxweb_init();
void vxweb_settitle(const char* title);
int vxweb_nextevent(double* ev);
int vxweb_suspended();
void vxweb_waitframe();
void vxweb_delay(int ms);
void vxweb_waitevents();
int vxweb_readpads(float* out, int max);
}

namespace vx {

namespace {

// The rate the page's audio context is made with.
constexpr int kAudioRate = 48000;
// Gamepads read, and the numbers the page gives for each (see vxweb_readpads).
constexpr int kWebPads = 4, kPadValues = 16;

Mixer* theMixer = nullptr;
std::vector<float> mixbuf;

class Web final : public WebPlatform {
  public:
    Web() : mixer_(kAudioRate) { theMixer = &mixer_; }
    ~Web() override { theMixer = nullptr; }

    void settitle(const char* title) override { vxweb_settitle(title); }
    bool opendisplay() override;
    void flip() override;
    void grabpicture(Image& img) override;
    void hidepointer() override {}  // the canvas never shows the system's pointer

    int mousex() override { return pointer_.x(); }
    int mousey() override { return pointer_.y(); }
    void movemouse(int x, int y) override { pointer_.moveto(x, y); }

    uint32_t millisecs() override { return static_cast<uint32_t>(emscripten_get_now()); }
    void delay(int ms) override {
        if (ms > 0) vxweb_delay(ms);
        pump();
    }
    // The page reads no settings file, so the game asks for no frame timer.
    void createtimer(int) override {}
    void waittimer() override {}

    bool suspended() override {
        pump();
        return suspended_;
    }
    void waitevents() override {
        vxweb_waitevents();
        pump();
    }
    // The page ends only when it is closed, or when a recording shown in it ends.
    bool quitrequested() override { return quit_; }
    void requestquit() override { quit_ = true; }

    AudioOut& audio() override { return mixer_; }

  private:
    void pump();
    void pollpads();
    void layout();

    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
    std::unique_ptr<GlRenderer> gl_;
    Viewport vp_;
    int dw_ = kScreenW, dh_ = kScreenH;
    GamePointer pointer_;
    bool locked_ = false;
    bool suspended_ = false;
    bool quit_ = false;
    int frame_ = 0;
    Mixer mixer_;
    // The page's gamepads by their slot, and two-finger taps not yet pressed.
    std::array<PadMapper, kWebPads> pads_;
    int starttaps_ = 0;
};

bool Web::opendisplay() {
    vxweb_init();
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    // The picture is blitted onto the canvas: a plain, single-sampled buffer.
    attrs.alpha = false;
    attrs.depth = false;
    attrs.stencil = false;
    attrs.antialias = false;
    attrs.premultipliedAlpha = false;
    context_ = emscripten_webgl_create_context("#canvas", &attrs);
    if (context_ <= 0) {
        std::fprintf(stderr, "vexaloid: this browser has no WebGL 2\n");
        return false;
    }
    emscripten_webgl_make_context_current(context_);
    gl_ = std::make_unique<GlRenderer>();
    if (!gl_->init()) {
        std::fprintf(stderr, "vexaloid: the WebGL 2 shaders could not be built\n");
        return false;
    }
    layout();
    return true;
}

void Web::layout() {
    emscripten_get_canvas_element_size("#canvas", &dw_, &dh_);
    vp_ = fitpicture(dw_, dh_);
}

void Web::flip() {
    layout();
    gl_->render(gfx);
    gl_->blit(vp_, dw_, dh_);
    gfx.clearops();
    ++frame_;
    if (onpresent) onpresent(frame_);
    // The picture reaches the screen while the game sleeps here.
    vxweb_waitframe();
    pump();
    pollpads();
}

// Once per frame: the gamepads, and the taps that stand for a pad's Start.
void Web::pollpads() {
    // A recorded game being watched takes no pad's or finger's input.
    if (playback) {
        starttaps_ = 0;
        return;
    }
    Key start = startkey(input);
    input.forgetasked();
    for (; starttaps_ > 0; --starttaps_) {
        input.press(start);
        input.release(start);
        if (sink) sink->key(start, true), sink->key(start, false);
    }
    float v[kWebPads * kPadValues] = {};
    vxweb_readpads(v, kWebPads);
    for (int i = 0; i < kWebPads; ++i) {
        const float* p = v + i * kPadValues;
        PadState s;  // an empty slot lets go of what its pad held
        if (p[0] != 0) {
            s.lx = p[1], s.ly = p[2], s.lt = p[3], s.rt = p[4];
            s.up = p[5] > 0.5f, s.down = p[6] > 0.5f, s.left = p[7] > 0.5f, s.right = p[8] > 0.5f;
            s.a = p[9] > 0.5f, s.b = p[10] > 0.5f, s.start = p[11] > 0.5f, s.back = p[12] > 0.5f;
            s.lb = p[13] > 0.5f, s.rb = p[14] > 0.5f;
        }
        PadFrame f = pads_[i].step(s, start);
        presspad(f, input, sink);
        if (f.dx == 0 && f.dy == 0) continue;
        int x = pointer_.x(), y = pointer_.y();
        pointer_.moveby(f.dx, f.dy, 1.0);
        if (sink && (pointer_.x() != x || pointer_.y() != y))
            sink->pointer(pointer_.x(), pointer_.y());
    }
}

void Web::grabpicture(Image& img) {
    Picture pic{kScreenW, kScreenH, {}};
    gl_->readpixels(pic.rgb);
    if (img.width != kScreenW || img.height != kScreenH || img.frames != 1)
        img = makeimage(kScreenW, kScreenH, 1, false);
    cutframe(img, 0, pic, 0, 0);
}

void Web::pump() {
    // While a recorded game plays the viewer's keys only hold it, and the
    // pointer is the recording's.
    Input& in = playback ? viewer : input;
    double ev[2];
    while (int type = vxweb_nextevent(ev)) {
        const auto key = static_cast<Key>(static_cast<int>(ev[0]));
        if (playback && (type == 5 || type == 6 || type == 10)) continue;
        switch (type) {
            case 1:
            case 3:
                in.press(key);
                if (sink) sink->key(key, true);
                break;
            case 2:
            case 4:
                in.release(key);
                if (sink) sink->key(key, false);
                break;
            case 5:
                pointer_.moveby(ev[0], ev[1], static_cast<double>(kScreenW) / vp_.w);
                if (sink) sink->pointer(pointer_.x(), pointer_.y());
                break;
            case 6:
                // Without Pointer Lock the pointer's place on the picture steers.
                pointer_.moveto(static_cast<int>((ev[0] - vp_.x) * kScreenW / vp_.w),
                                static_cast<int>((ev[1] - vp_.y) * kScreenH / vp_.h));
                if (sink) sink->pointer(pointer_.x(), pointer_.y());
                break;
            case 7:
            case 8:
                if (suspended_ == (type == 7)) break;
                suspended_ = type == 7;
                // The keyboard and mouse are flushed on suspension and on resumption.
                in.flushkeys();
                in.flushmouse();
                if (sink) sink->suspend(suspended_);
                // Seen here, in the game's own step, so whatever the suspension
                // does (storing the best score) may wait for the browser as
                // any frame does.
                if (suspended_ && onsuspend) onsuspend();
                break;
            case 9:
                locked_ = ev[0] != 0;
                break;
            case 10:
                // A finger's drag, already in picture pixels.
                pointer_.moveby(ev[0], ev[1], 1.0);
                if (sink) sink->pointer(pointer_.x(), pointer_.y());
                break;
            case 11:
                ++starttaps_;
                break;
            default:
                break;
        }
    }
}

}  // namespace

std::unique_ptr<WebPlatform> makewebplatform() {
    return std::make_unique<Web>();
}

}  // namespace vx

// The page's audio output asks for the next block of the mix: interleaved
// stereo floats at 48 kHz. It is called from the page's animation frames while
// the game sleeps, so it must never wait for anything itself.
extern "C" EMSCRIPTEN_KEEPALIVE float* vexaloid_mix(int frames) {
    vx::mixbuf.resize(static_cast<size_t>(frames) * 2);
    if (vx::theMixer) {
        // One thread in the page: a streamed music track is read ahead here,
        // from the page's own file system, just before it is mixed.
        vx::theMixer->feed();
        vx::theMixer->mix(vx::mixbuf.data(), frames);
    }
    return vx::mixbuf.data();
}
