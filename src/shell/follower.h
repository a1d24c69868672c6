// Follows a recorded game as it is played again: after every picture, the
// recording's check for that frame (score, wave, state hash) and its end. The
// simulator's verdict and the window's showing both ask it, so a replay is
// judged alike wherever it is played.
#pragma once

#include <cstddef>
#include <string>

#include "shell/replay.h"

namespace vx {

class ReplayFollower {
  public:
    enum Step {
        following,  // as recorded so far: the next frame's input goes in
        finished,   // the recording has ended here, as it was recorded
        lost,       // the game no longer follows the recording (and never will again)
    };

    // With ignorechecks the checks are not compared (the states a forger who
    // writes the right hashes reaches); the end still ends it.
    explicit ReplayFollower(const Replay& r, bool ignorechecks = false)
        : replay_(r), ignorechecks_(ignorechecks) {}

    // After the picture of `frame` (the first after the start is 1) is drawn,
    // with the pointer where the game sees it.
    Step presented(const Game& g, int frame, int pointerx, int pointery);
    // The program ended by itself (the recorded input) after `frame`.
    Step programended(int frame);

    bool islost() const { return lostframe_ != 0; }
    // The frame at which the game was found to leave the recording, and what
    // differs there: "state 1a2b..., recorded 3c4d...", "score 50, recorded 0".
    int lostframe() const { return lostframe_; }
    const std::string& what() const { return what_; }

  private:
    Step lose(int frame, std::string what);

    const Replay& replay_;
    bool ignorechecks_ = false;
    size_t nextcheck_ = 0;
    // Past the end's picture: the recorded input must end the program now.
    bool atend_ = false;
    int lostframe_ = 0;
    std::string what_;
};

}  // namespace vx
