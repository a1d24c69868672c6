// The real platform with a game controller, under a virtual X server: SDL's
// virtual joystick stands in for the pad, so no device is needed. The stick
// and the d-pad move the game's pointer (with the mouse in turn), the buttons
// press the game's buttons and keys, a pad comes and goes while the game runs,
// and a whole game is played with the pad from the splash to the game over,
// its replay reproduced by the simulator.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/gamepad.h"
#include "platform/pointer.h"
#include "platform/sdl/sdl_platform.h"
#include "shell/game.h"
#include "shell/recorder.h"
#include "shell/shell.h"

namespace vx {
namespace {

// A pad plugged in: SDL's virtual joystick in the layout of a game controller.
class VirtualPad {
  public:
    VirtualPad() {
        int index =
            SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                      SDL_CONTROLLER_BUTTON_MAX, 0);
        if (index >= 0) js_ = SDL_JoystickOpen(index);
        // A virtual trigger spans the whole axis: at rest it reads its low end.
        if (js_)
            trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0),
                trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    }
    ~VirtualPad() { unplug(); }
    bool ok() const { return js_ != nullptr; }
    void unplug() {
        if (!js_) return;
        SDL_JoystickID id = SDL_JoystickInstanceID(js_);
        SDL_JoystickClose(js_);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        js_ = nullptr;
    }
    void axis(SDL_GameControllerAxis a, double v) {
        SDL_JoystickSetVirtualAxis(js_, a, static_cast<Sint16>(std::lround(v * 32767)));
    }
    void trigger(SDL_GameControllerAxis a, double v) {
        SDL_JoystickSetVirtualAxis(js_, a, static_cast<Sint16>(std::lround(-32768 + v * 65535)));
    }
    void button(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(js_, b, down ? 1 : 0);
    }

  private:
    SDL_Joystick* js_ = nullptr;
};

struct Sink : InputSink {
    std::vector<std::pair<Key, bool>> keys;
    int lastx = -1, lasty = -1;
    void key(Key k, bool down) override { keys.emplace_back(k, down); }
    void pointer(int x, int y) override { lastx = x, lasty = y; }
    void suspend(bool) override {}
    void quit() override {}
};

void frames(Platform& pf, int n) {
    for (int i = 0; i < n; ++i) pf.flip();
}

TEST(SdlPad, StickDpadAndButtonsDriveTheGamesPointerAndPresses) {
    auto pf = makesdlplatform(false, true);
    ASSERT_TRUE(pf->opendisplay());
    Sink sink;
    pf->sink = &sink;
    VirtualPad pad;
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    frames(*pf, 3);  // the pad arrives as an event, like one plugged in

    // Full right for ten frames: 15 pixels a frame, and still once let go.
    pf->movemouse(320, 400);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 1.0);
    frames(*pf, 10);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0.0);
    frames(*pf, 3);
    EXPECT_EQ(pf->mousex(), 470);
    EXPECT_EQ(pf->mousey(), 400);
    EXPECT_EQ(sink.lastx, 470);
    // A slight deflection upward, 0.234375 pixels a frame, adds up over 64.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -0.3);
    frames(*pf, 64);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0.0);
    frames(*pf, 1);
    EXPECT_EQ(pf->mousey(), 385);
    // The d-pad: held left for 40 frames, ramping up to full speed, goes as
    // far as the mapping says.
    GamePointer want;
    want.moveto(470, 385);
    PadMapper ramp;
    PadState held;
    held.left = true;
    for (int i = 0; i < 40; ++i) want.moveby(ramp.step(held, Key::space).dx, 0, 1.0);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    frames(*pf, 40);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    frames(*pf, 1);
    EXPECT_EQ(pf->mousex(), want.x());
    EXPECT_LT(want.x(), 120);

    // The mouse in turn: the system's pointer moved, then the pad again from there.
    SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(), 100, 300);
    frames(*pf, 3);
    EXPECT_EQ(pf->mousex(), 100);
    EXPECT_EQ(pf->mousey(), 300);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 1.0);
    frames(*pf, 2);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0.0);
    frames(*pf, 1);
    EXPECT_EQ(pf->mousex(), 130);

    // Buttons: the game's presses, counted until read.
    struct Case {
        SDL_GameControllerButton button;
        Key key;
    };
    const Case table[] = {{SDL_CONTROLLER_BUTTON_A, Key::mouseleft},
                          {SDL_CONTROLLER_BUTTON_B, Key::mouseright},
                          {SDL_CONTROLLER_BUTTON_BACK, Key::f1},
                          {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, Key::f2},
                          {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, Key::f3}};
    for (const Case& c : table) {
        sink.keys.clear();
        pad.button(c.button, true);
        frames(*pf, 2);
        EXPECT_TRUE(pf->input.down(c.key)) << SDL_GameControllerGetStringForButton(c.button);
        pad.button(c.button, false);
        frames(*pf, 2);
        EXPECT_FALSE(pf->input.down(c.key));
        EXPECT_TRUE(pf->input.hit(c.key));
        EXPECT_EQ(sink.keys, (std::vector<std::pair<Key, bool>>{{c.key, true}, {c.key, false}}))
            << SDL_GameControllerGetStringForButton(c.button);
    }
    // The right trigger fires too.
    pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0);
    frames(*pf, 2);
    EXPECT_TRUE(pf->input.down(Key::mouseleft));
    pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.0);
    frames(*pf, 2);
    EXPECT_TRUE(pf->input.hit(Key::mouseleft));

    // Start is Space while the game reads Space, the left button while it
    // reads only that.
    for (Key listened : {Key::space, Key::mouseleft}) {
        pad.button(SDL_CONTROLLER_BUTTON_START, true);
        pf->input.hit(listened);
        frames(*pf, 1);
        pf->input.hit(listened == Key::space ? Key::mouseleft : Key::space);
        pad.button(SDL_CONTROLLER_BUTTON_START, false);
        frames(*pf, 1);
        EXPECT_EQ(pf->input.pending(listened), 1);
        pf->input.flushkeys();
        pf->input.flushmouse();
    }

    // Pulled out with A held: the button is let go; plugged in again, it steers.
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    frames(*pf, 2);
    EXPECT_TRUE(pf->input.down(Key::mouseleft));
    pad.unplug();
    frames(*pf, 2);
    EXPECT_FALSE(pf->input.down(Key::mouseleft));
    VirtualPad again;
    ASSERT_TRUE(again.ok());
    frames(*pf, 3);
    pf->movemouse(320, 400);
    again.axis(SDL_CONTROLLER_AXIS_LEFTX, -1.0);
    frames(*pf, 4);
    again.axis(SDL_CONTROLLER_AXIS_LEFTX, 0.0);
    frames(*pf, 1);
    EXPECT_EQ(pf->mousex(), 320 - 60);
    pf->sink = nullptr;
}

// Plays the game with the pad, frame by frame, by what the screen shows:
// Start through the splash and the title, a pause early in play whose volumes
// the shoulders step, then sweeps and fires until something is scored, then
// lets the bees have the ship; quits on the title after a game that scored
// (a game that scored nothing is played again).
class PadPlayer final : public FrameWatcher {
  public:
    PadPlayer(Game& g, VirtualPad& pad, FrameWatcher* next) : g_(g), pad_(pad), next_(next) {
        g.watcher = this;
    }
    ~PadPlayer() override { g_.watcher = next_; }
    void programending(Game& g) override {
        if (next_) next_->programending(g);
    }
    void presented(Game& g) override {
        if (next_) next_->presented(g);
        std::string screen = g.screen;
        if (seen.empty() || seen.back() != screen) seen.push_back(screen);
        ++frame_;
        const bool on = (frame_ / 6) % 2 == 0;  // one press every 12 frames
        if (screen == "splash" || screen == "title") {
            if (screen == "title" && score > 0) {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
                return;
            }
            pad_.button(SDL_CONTROLLER_BUTTON_START, on);
        } else if (screen == "play") {
            score = g.player.score;
            if (++playframes_ == 30 && !paused_) {
                pad_.button(SDL_CONTROLLER_BUTTON_START, true);
                paused_ = true;
                return;
            }
            pad_.button(SDL_CONTROLLER_BUTTON_START, false);
            // Sweep there and back at least once and fire until something is
            // scored, then stand still.
            bool sweep = score == 0 || playframes_ < 200;
            pad_.axis(SDL_CONTROLLER_AXIS_LEFTX, sweep ? std::sin(playframes_ / 25.0) : 0);
            pad_.button(SDL_CONTROLLER_BUTTON_A, sweep && on);
            minx = std::min(minx, g.player.x), maxx = std::max(maxx, g.player.x);
        } else if (screen == "pause") {
            pauseframes_++;
            pad_.button(SDL_CONTROLLER_BUTTON_START, false);
            pad_.button(SDL_CONTROLLER_BUTTON_A, false);
            pad_.button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, pauseframes_ == 5);
            pad_.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, pauseframes_ == 10);
            pad_.button(SDL_CONTROLLER_BUTTON_START, pauseframes_ >= 20);
            musicstep = g.musicstep, sfxstep = g.sfxstep;
        } else {
            if (screen == "gameover") playframes_ = 0;
            pad_.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
            pad_.button(SDL_CONTROLLER_BUTTON_A, false);
            pad_.button(SDL_CONTROLLER_BUTTON_START, false);
        }
        // A run that goes nowhere ends after three minutes.
        if (frame_ > 60 * 180) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    }

    std::vector<std::string> seen;
    int score = 0, musicstep = -1, sfxstep = -1;
    int minx = 9999, maxx = -1;

  private:
    Game& g_;
    VirtualPad& pad_;
    FrameWatcher* next_;
    int frame_ = 0, pauseframes_ = 0, playframes_ = 0;
    bool paused_ = false;
};

TEST(SdlPad, AWholeGameWithThePadReplaysInTheSimulator) {
    // A portable run folder: the build's sounds, replays kept in data/replays.
    char tmpl[] = "/tmp/vexaloid-pad-XXXXXX";
    std::filesystem::path root = mkdtemp(tmpl);
    std::filesystem::create_directories(root / "game/data");
    for (const auto& e :
         std::filesystem::directory_iterator(std::string(VEXALOID_BINARY_DIR) + "/data"))
        if (e.path().extension() == ".wav")
            std::filesystem::create_symlink(e.path(), root / "game/data" / e.path().filename());
    std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(root / "game");

    std::vector<std::string> seen;
    int score = 0, musicstep = -1, sfxstep = -1, minx = 0, maxx = 0;
    {
        auto pf = makesdlplatform(false, true);
        Game game(*pf);
        Recorder recorder(game, "data/replays");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
        VirtualPad pad;
        ASSERT_TRUE(pad.ok()) << SDL_GetError();
        PadPlayer player(game, pad, game.watcher);
        EXPECT_EQ(rungame(game), 0);
        seen = player.seen, score = player.score;
        musicstep = player.musicstep, sfxstep = player.sfxstep;
        minx = player.minx, maxx = player.maxx;
    }
    // A game that scored nothing may come before the one that scored.
    std::vector<std::string> first = {"splash", "title", "getready", "play", "pause", "play"};
    std::vector<std::string> last = {"play", "gameover", "title"};
    ASSERT_GE(seen.size(), first.size() + 2);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 6), first);
    EXPECT_EQ(std::vector<std::string>(seen.end() - 3, seen.end()), last);
    EXPECT_GT(score, 0);
    EXPECT_LT(minx, 200) << "the stick steered the ship";
    EXPECT_GT(maxx, 440) << "the stick steered the ship";
    EXPECT_EQ(musicstep, 0) << "the left shoulder stepped the music";
    EXPECT_EQ(sfxstep, 6) << "the right shoulder stepped the effects";

    // The game's replay, reproduced by the simulator.
    std::vector<std::filesystem::path> replays;
    for (const auto& e : std::filesystem::directory_iterator("data/replays"))
        if (e.path().extension() == ".vxr") replays.push_back(e.path());
    ASSERT_GE(replays.size(), 1u);
    std::sort(replays.begin(), replays.end());  // named by the time they started
    std::string cmd = std::string(VEXALOID_BINARY_DIR) + "/vexaloid-sim --replay " +
                      replays.back().string() + " 2>&1";
    FILE* out = popen(cmd.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[256] = {};
    std::string said = std::fgets(line, sizeof line, out) ? line : "";
    int status = pclose(out);
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("replay ok"), std::string::npos) << said;
    EXPECT_NE(said.find(" score " + std::to_string(score) + " "), std::string::npos) << said;

    std::filesystem::current_path(was);
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace vx
