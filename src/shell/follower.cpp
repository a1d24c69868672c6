/*
 * Judges, after each picture of a replayed game, whether the game still matches its recording.
 * presented walks the recording's checks in frame order through nextcheck_, compares the one for
 * this frame, and watches for the recorded end. programended judges the program's own end. Once
 * lost, both keep answering lost, and lostframe() and what() tell where and why.
 */
#include "shell/follower.h"

#include <cstdio>

#include "shell/game.h"

namespace vx {

ReplayFollower::Step ReplayFollower::lose(int frame, std::string what) {
    lostframe_ = frame;
    what_ = std::move(what);
    return lost;
}

ReplayFollower::Step ReplayFollower::presented(const Game& g, int frame, int pointerx,
                                               int pointery) {
    if (islost()) return lost;
    const int endframe = replay_.endframe();
    if (atend_)
        return lose(frame,
                    "the game went on past its recorded end at frame " + std::to_string(endframe));
    const std::vector<ReplayCheck>& checks = replay_.checks;
    // Checks whose frame has passed without a picture of that frame are stepped over uncompared:
    // with a check at frame 10 and pictures reported for 9 and then 11, the check at 10 is never
    // compared.
    for (; nextcheck_ < checks.size() && checks[nextcheck_].frame <= frame; ++nextcheck_) {
        const ReplayCheck& c = checks[nextcheck_];
        if (c.frame != frame || ignorechecks_) continue;
        // Score and wave first: they say more to a reader than two hashes do.
        char what[160];
        const uint64_t hash = statehash(g, pointerx, pointery);
        if (g.player.score != c.score)
            std::snprintf(what, sizeof what, "score %d, recorded %d", g.player.score, c.score);
        else if (g.player.wave != c.wave)
            std::snprintf(what, sizeof what, "wave %d, recorded %d", g.player.wave, c.wave);
        else if (hash != c.hash)
            std::snprintf(what, sizeof what, "state %016llx, recorded %016llx",
                          static_cast<unsigned long long>(hash),
                          static_cast<unsigned long long>(c.hash));
        else
            continue;
        return lose(frame, what);
    }
    if (frame >= endframe) {
        // The game over or F1 has brought the title screen back; or else
        // Escape or the close request, delivered next, ends the program.
        if (g.titlescr) return finished;
        atend_ = true;
        return following;
    }
    // Before the recorded end, a title screen means the game ended early.
    if (g.titlescr)
        return lose(frame, "the game ended, recorded to end at frame " + std::to_string(endframe));
    return following;
}

ReplayFollower::Step ReplayFollower::programended(int frame) {
    if (islost()) return lost;
    if (atend_) return finished;
    return lose(
        frame, "the program ended, recorded to end at frame " + std::to_string(replay_.endframe()));
}

}  // namespace vx
