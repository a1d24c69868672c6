// Records every game played into the replay folder: from the picture whose
// click started it to its end (the title screen back after the game over or
// F1, Escape, the close request). The last 50 games are kept, and every game
// that set a new best score.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/platform.h"
#include "shell/game.h"
#include "shell/replay.h"

namespace vx {

constexpr int kKeptReplays = 50;

class Recorder final : public FrameWatcher, public InputSink {
  public:
    // Watches the game and its platform's input from now on.
    Recorder(Game& g, std::string folder);
    ~Recorder() override;

    void presented(Game& g) override;
    void programending(Game& g) override;
    void rescue() override;

    void key(Key k, bool down) override;
    void pointer(int x, int y) override;
    void suspend(bool suspended) override;
    void quit() override;

    // The next game to start begins from this state of the random generator
    // instead of the one the title left (a seed a hall of fame gave out).
    void startnextfrom(uint64_t rng) { startrng_ = rng, hasstartrng_ = true; }

    // Asked as each game begins without such a state: one to begin it from
    // (the page asks the hall of fame for a seed at the click), or none for
    // the game's own start. It may hold the game for a moment.
    std::function<std::optional<uint64_t>()> askstart;

    // Told of each finished game's file as it is kept (a hall of fame sends it).
    std::function<void(const std::string&)> onkept;

    // The file the last finished game went to (empty when none was kept).
    const std::string& lastfile() const { return lastfile_; }

  private:
    void begin(Game& g);
    void end();
    void quitline();
    void input(Event e);
    void append(const char* text, int size);
    bool flush();
    void fail(const std::string& why);
    void prune();

    Game& g_;
    // Taken by every entry: the rescue may end the recording from another thread.
    std::mutex lock_;
    std::string folder_, lastfile_, stamp_;
    files::Appender file_;
    bool recording_ = false, wastitle_ = false;
    bool quitseen_ = false;  // the close request's line is in this game's replay
    bool hasstartrng_ = false;
    uint64_t startrng_ = 0;
    int frame_ = 0;  // pictures shown since the game started
    int startbest_ = 0;
    int lastx_ = 0, lasty_ = 0;
    ReplayCheck last_;  // the state as the last picture showed it
    // Lines wait here and go to the file in large writes.
    std::array<char, 1 << 16> buf_{};
    size_t used_ = 0;
};

}  // namespace vx
