#include "shell/playback.h"

#include <cstdio>

#include "shell/shell.h"

namespace vx {

void applyevent(Platform& pf, Input& in, const Event& e) {
    switch (e.kind) {
        case Event::move:
            pf.movemouse(e.x, e.y);
            break;
        case Event::press:
            in.press(e.key);
            break;
        case Event::release:
            in.release(e.key);
            break;
        case Event::tap:
            in.press(e.key);
            in.release(e.key);
            break;
        case Event::suspend:
        case Event::resume:
            // What the recorded suspension did to the game: keys and buttons forgotten.
            in.flushkeys();
            in.flushmouse();
            break;
        case Event::quit:
            // The recorded close request ends the game where it ended it.
            pf.requestquit();
            break;
    }
}

ReplayPlayer::ReplayPlayer(Game& g, const Replay& r, LostFn onlost)
    : g_(g), replay_(r), follower_(r), onlost_(std::move(onlost)) {
    g.watcher = this;
}

ReplayPlayer::~ReplayPlayer() {
    if (g_.watcher == this) g_.watcher = nullptr;
}

void ReplayPlayer::deliver(int frame) {
    const std::vector<Event>& ev = replay_.events;
    while (next_ < ev.size() && ev[next_].frame <= frame) {
        if (ev[next_].kind == Event::quit) recordedquit_ = true;
        applyevent(g_.pf, g_.input, ev[next_++]);
    }
}

void ReplayPlayer::presented(Game& g) {
    if (stopped_) return;
    ++frame_;
    Input& viewer = g.pf.viewer;
    if (viewer.hit(Key::space)) holdstill(g);
    const ReplayFollower::Step step = follower_.presented(g, frame_, g.pf.mousex(), g.pf.mousey());
    follow(g);
    // Once lost, the game is shown while it goes on and the recording has input for it.
    const bool over = step == ReplayFollower::finished ||
                      (step == ReplayFollower::lost && (g.titlescr || frame_ > replay_.endframe()));
    if (over || viewer.hit(Key::escape)) {
        stop(g);
        return;
    }
    deliver(frame_ + 1);
}

void ReplayPlayer::loopended(Game& g) {
    if (stopped_) return;
    // The viewer's close request is no part of the recording.
    if (g.pf.quitrequested() && !recordedquit_) return;
    follower_.programended(frame_);
    follow(g);
}

void ReplayPlayer::follow(Game& g) {
    if (!follower_.islost() || told_) return;
    told_ = true;
    const std::string from = "from frame " + std::to_string(follower_.lostframe());
    const std::string line =
        "the game no longer follows the recording " + from + " (" + follower_.what() + ")";
    std::fprintf(stderr, "%s: %s\n", g.program, line.c_str());
    std::fflush(stderr);
    g.pf.settitle(("Vexaloid: replay, no longer the recorded game " + from).c_str());
    if (onlost_) onlost_(line);
}

void ReplayPlayer::stop(Game& g) {
    stopped_ = true;
    g.quitting = true;
    // A pause on show ends too, as at the close request.
    g.pf.requestquit();
}

void ReplayPlayer::holdstill(Game& g) {
    // The picture stays as it is; the window keeps answering.
    Input& viewer = g.pf.viewer;
    pausemusic(g);
    while (!viewer.hit(Key::space) && !viewer.down(Key::escape) && !g.pf.quitrequested())
        g.pf.delay(15);
    resumemusic(g);
}

int playreplay(Game& g, const Replay& r, const LostFn& onlost) {
    g.pf.playback = true;
    g.title = kReplayTitle;
    if (!replaystartup(g, r.start)) return 1;
    ReplayPlayer player(g, r, onlost);
    player.deliver(1);
    while (mainframe(g)) {
    }
    player.loopended(g);
    if (g.snd.musicchan.playing()) stopmusic(g);
    std::printf("replay: score %d wave %d\n", g.player.score, g.player.wave);
    std::fflush(stdout);
    return player.lost() ? 1 : 0;
}

}  // namespace vx
