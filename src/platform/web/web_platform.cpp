#include "platform/web/web_platform.h"

#include <GLES3/gl3.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <vector>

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
}

namespace vx {

namespace {

// The rate the page's audio context is made with.
constexpr int kAudioRate = 48000;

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
    // The page ends only when it is closed.
    bool quitrequested() override { return false; }

    AudioOut& audio() override { return mixer_; }

  private:
    void pump();
    void layout();

    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
    std::unique_ptr<GlRenderer> gl_;
    Viewport vp_;
    int dw_ = kScreenW, dh_ = kScreenH;
    GamePointer pointer_;
    bool locked_ = false;
    bool suspended_ = false;
    int frame_ = 0;
    Mixer mixer_;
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
}

void Web::grabpicture(Image& img) {
    Picture pic{kScreenW, kScreenH, {}};
    gl_->readpixels(pic.rgb);
    if (img.width != kScreenW || img.height != kScreenH || img.frames != 1)
        img = makeimage(kScreenW, kScreenH, 1, false);
    cutframe(img, 0, pic, 0, 0);
}

void Web::pump() {
    double ev[2];
    while (int type = vxweb_nextevent(ev)) {
        const auto key = static_cast<Key>(static_cast<int>(ev[0]));
        switch (type) {
            case 1:
            case 3:
                input.press(key);
                if (sink) sink->key(key, true);
                break;
            case 2:
            case 4:
                input.release(key);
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
                input.flushkeys();
                input.flushmouse();
                if (sink) sink->suspend(suspended_);
                // Seen here, in the game's own step, so whatever the suspension
                // does (storing the best score) may wait for the browser as
                // any frame does.
                if (suspended_ && onsuspend) onsuspend();
                break;
            case 9:
                locked_ = ev[0] != 0;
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
