// A recorded game shown in the window at normal speed: the recorded input
// drives the game, the player's mouse is ignored, Space pauses the showing
// and Escape ends it. Nothing is stored and nothing is recorded. The game is
// followed as the simulator follows it (follower.h); where it leaves the
// recording the showing says so once and goes on while the game does.
#pragma once

#include <functional>
#include <string>

#include "shell/follower.h"
#include "shell/game.h"
#include "shell/replay.h"

namespace vx {

// Gives the game a recorded input line as the platform would.
void applyevent(Platform& pf, Input& in, const Event& e);

// Told once, when the game shown no longer follows its recording, with the
// line that says so: "the game no longer follows the recording from frame N
// (what differs)".
using LostFn = std::function<void(const std::string& line)>;

class ReplayPlayer final : public FrameWatcher {
  public:
    ReplayPlayer(Game& g, const Replay& r, LostFn onlost);
    ~ReplayPlayer() override;
    void presented(Game& g) override;
    // The events of frames up to and including `frame`.
    void deliver(int frame);
    // The main loop has ended: by the recorded input, unless the showing was
    // ended by the viewer or by the player itself.
    void loopended(Game& g);
    bool lost() const { return follower_.islost(); }

  private:
    void holdstill(Game& g);
    void follow(Game& g);
    void stop(Game& g);

    Game& g_;
    const Replay& replay_;
    ReplayFollower follower_;
    LostFn onlost_;
    size_t next_ = 0;
    int frame_ = 0;
    bool told_ = false;
    // Ended by the viewer or at the recording's end: later pictures are not judged.
    bool stopped_ = false;
    bool recordedquit_ = false;
};

// The window's title while a replay is shown.
constexpr const char* kReplayTitle = "Vexaloid: replay (Space holds it, Escape ends it)";

// Plays a replay to its end (or Escape); prints "replay: score S wave W".
// Returns the exit status: 1 when the game left the recording (said once on
// stderr, and to onlost) or no display opened, else 0.
int playreplay(Game& g, const Replay& r, const LostFn& onlost = {});

}  // namespace vx
