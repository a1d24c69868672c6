/*
 * Runs the game on a headless platform for a replay, an input script or the autopilot, and reports
 * how it went through a status code: 0 for success, 1 for a divergent replay or a game that ended
 * with an error, 2 for unusable input or files, and 3 for a broken invariant. run reads the input,
 * then builds the platform and the Game. It hooks onpresent so that every presented picture is
 * traced, captured, checked and compared with the replay before the next frame's input goes in
 * through Feeder. Feeder and Autopilot both deliver events through Feeder::apply, so a Recorder
 * hears the bot's input as well as the script's. parseargs turns command-line arguments into
 * Options and refuses combinations that run would not honour.
 */
#include "sim.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <type_traits>

#include "autopilot.h"
#include "platform/files.h"
#include "platform/floattext.h"
#include "platform/headless/headless.h"
#include "script.h"
#include "shell/follower.h"
#include "shell/game.h"
#include "shell/recorder.h"
#include "shell/replay.h"
#include "shell/shell.h"
#include "shotpng.h"
#include "trace.h"
#include "wavout.h"

namespace vx::sim {

namespace {

// Thrown from a present to end the run after the last requested frame.
struct StopRun {};

// The invariants that hold after every presented picture, whatever the input.
class Checker {
  public:
    // The first invariant broken by this picture, or empty.
    std::string check(const Game& g) {
        // The ship's box is checked only while the player has control and is alive, so a dead or
        // scripted ship may be outside it.
        const player_tag& p = g.player;
        if (g.control == 1 && p.dead == 0 &&
            (p.x < kShipLeft || p.x > kShipRight || p.y < kShipTop || p.y > kShipBottom))
            return "ship outside its box at (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                   ")";
        // spawnctr must stay within 0..150 inclusive.
        if (g.spawnctr < 0 || g.spawnctr > 150) return "spawnctr " + std::to_string(g.spawnctr);
        // Eleven steps of 0.1 in single precision end a hair above 1.
        for (float v : {g.musicvol, g.sfxvol})
            if (!(v >= 0.0f && v <= 1.0f + 1e-6f))
                return "volume " + floattext(v) + " outside 0..1";
        // Written as a negated comparison so that NaN fails. +inf also fails the comparison, and
        // -inf is caught by isfinite; there is no lower bound otherwise.
        if (!(g.fadealpha <= 1.0f) || !std::isfinite(g.fadealpha))
            return "fadealpha " + floattext(g.fadealpha);
        std::string bad;
        // Applied to each of the game's lists. A list of 10000 or more elements is reported, as is
        // the first non-finite float field, together with its element index. The first problem
        // found is kept and later ones do not overwrite it.
        auto lists = [&](const auto& list) {
            if (!bad.empty()) return;
            if (list.size() >= 10000)
                bad = std::string(list.name()) + " holds " + std::to_string(list.size());
            int index = 0;
            list.each([&](const auto& e) {
                e.visit([&](const char* field, auto v) {
                    // if constexpr limits the finiteness test to floating-point fields, so integer
                    // and pointer fields compile without it.
                    if constexpr (std::is_floating_point_v<decltype(v)>)
                        if (bad.empty() && !std::isfinite(v))
                            bad = std::string(list.name()) + "[" + std::to_string(index) + "]." +
                                  field + " is " + floattext(v);
                });
                ++index;
            });
        };
        eachlist(g, lists);
        if (!bad.empty()) return bad;
        // A game's score only grows; the title screen ends a game.
        if (g.titlescr)
            lastscore_ = 0;
        else if (p.score < lastscore_)
            return "score fell from " + std::to_string(lastscore_) + " to " +
                   std::to_string(p.score);
        else
            lastscore_ = p.score;
        // An empty string means every invariant held for this picture.
        return {};
    }

  private:
    // Carried from picture to picture and reset by the title screen. For example, a score of 1200
    // followed by the title screen and then a new game at 0 is not reported as a fall.
    int lastscore_ = 0;
};

// Hands the script's events to the platform as a keyboard and mouse would.
class Feeder {
  public:
    // A recorded game's input (replay) is what the game saw before each frame:
    // the lines after a resume in the same frame arrive before that frame runs.
    Feeder(HeadlessPlatform& pf, std::vector<Event> events, bool recorded)
        : pf_(pf), events_(std::move(events)), recorded_(recorded) {}

    // Delivers the events of frames up to and including `frame`; stops at a suspend.
    void deliver(int frame) {
        // Remembered so that waitone can finish this frame's lines after a recorded resume.
        target_ = frame;
        // Lines for later frames wait for their own frame, and a suspend line stops delivery until
        // onwait consumes lines one at a time.
        while (next_ < events_.size() && !pf_.suspendedflag && events_[next_].frame <= frame)
            apply(events_[next_++]);
    }
    // While suspended: the next line, whatever its frame.
    void waitone() {
        // Called while the platform waits suspended: the next line is applied whatever its frame.
        // When the script runs out, the platform is resumed so the run cannot wait forever.
        if (next_ < events_.size())
            apply(events_[next_++]);
        else
            pf_.suspendedflag = false;  // a script ending while suspended resumes
        // In a recorded replay, the lines after a resume that belong to the current target frame
        // are delivered at once. For example, suspend at 50, resume at 50, then press at 50: the
        // press reaches the game before frame 50 runs.
        if (recorded_ && !pf_.suspendedflag) deliver(target_);
    }

    // One event now, as the real platform does, and told to a listening recorder.
    void apply(const Event& e) {
        Input& in = pf_.input;
        InputSink* sink = pf_.sink;
        switch (e.kind) {
            case Event::move:
                pf_.movemouse(e.x, e.y);
                // The recorder is told the position the platform now reports, not the event's raw
                // coordinates.
                if (sink) sink->pointer(pf_.mousex(), pf_.mousey());
                break;
            case Event::press:
            case Event::tap:
                in.press(e.key);
                if (sink) sink->key(e.key, true);
                // A tap is a press immediately followed by a release, within the same call.
                if (e.kind == Event::press) break;
                [[fallthrough]];
            case Event::release:
                in.release(e.key);
                if (sink) sink->key(e.key, false);
                break;
            case Event::suspend:
            case Event::resume:
                // The system flushes keyboard and mouse on suspension and on resumption.
                pf_.suspendedflag = e.kind == Event::suspend;
                in.flushkeys();
                in.flushmouse();
                if (sink) sink->suspend(pf_.suspendedflag);
                break;
            case Event::quit:
                // The recorder hears quit only the first time, however many quit lines the script
                // has.
                if (sink && !pf_.quitflag) sink->quit();
                pf_.quitflag = true;
                break;
        }
    }

  private:
    HeadlessPlatform& pf_;
    std::vector<Event> events_;
    size_t next_ = 0;
    int target_ = 0;
    bool recorded_ = false;
};

}  // namespace

// Input comes from a replay or a script: parseargs refuses both together, and if both are set the
// script's events replace the replay's.
int run(const Options& opt, std::string& error) {
    std::vector<Event> events;
    std::optional<Replay> replay;
    if (!opt.replay.empty()) {
        // Read a line at a time, so a flood costs its first lines only (a pipe
        // too); a folder opens but is no replay, and says so.
        std::ifstream f;
        // A folder is refused with EISDIR before any open is tried. An open that fails without
        // setting errno is reported as ENOENT.
        int readerror = EISDIR;
        std::error_code isdir;
        if (!std::filesystem::is_directory(opt.replay, isdir)) {
            errno = 0;
            f.open(opt.replay, std::ios::binary);
            readerror = errno != 0 ? errno : ENOENT;
        }
        if (!f.is_open()) {
            error = "cannot read replay " + opt.replay + " (" + std::strerror(readerror) + ")";
            return 2;
        }
        ReplayError err;
        replay = readreplay(f, err);
        if (!replay) {
            error = opt.replay + ":" + std::to_string(err.line) + ": " + err.message;
            return 2;
        }
        // The events are copied; the replay itself is kept for its start state, the follower and
        // --facts.
        events = replay->events;
    }
    if (!opt.input.empty()) {
        std::string text;
        // "-" reads the whole script from standard input.
        if (opt.input == "-") {
            std::ostringstream ss;
            ss << std::cin.rdbuf();
            text = ss.str();
        } else {
            std::ifstream f(opt.input, std::ios::binary);
            if (!f) {
                error = "cannot read input script " + opt.input;
                return 2;
            }
            std::ostringstream ss;
            ss << f.rdbuf();
            text = ss.str();
        }
        std::optional<ScriptError> err;
        events = parsescript(text, err);
        if (err) {
            error = opt.input + ":" + std::to_string(err->line) + ": " + err->message;
            return 2;
        }
    }

    // A trace of "-" goes to stdout, which at the end is only flushed, never closed.
    FILE* trace = nullptr;
    if (opt.trace == "-")
        trace = stdout;
    else if (!opt.trace.empty() && !(trace = std::fopen(opt.trace.c_str(), "wb"))) {
        error = "cannot write trace " + opt.trace;
        return 2;
    }
    // The sound is rendered at the rate the game's device is asked for.
    constexpr int kSoundRate = 44100;
    WavOut wav;
    // wav.open fills error itself; the trace file opened above is closed before returning.
    if (!opt.audio.empty() && !wav.open(opt.audio, kSoundRate, error)) {
        if (trace && trace != stdout) std::fclose(trace);
        return 2;
    }
    // The starting folder is saved so that the process returns to it after the run.
    std::string here = files::cwd();
    if (!opt.dir.empty() && !files::changedir(opt.dir)) {
        if (trace && trace != stdout) std::fclose(trace);
        error = "cannot enter folder " + opt.dir;
        return 2;
    }

    auto pf = std::make_unique<HeadlessPlatform>();
    pf->seed = opt.seed;
    pf->systemseed = opt.systemseed;
    // Pixels are rendered only when screenshots are requested. Draw calls are recorded whenever a
    // trace of draws, rendering, an onframe callback or alwaysdraw needs them.
    pf->render = !opt.shots.empty();
    pf->gfx.setrecording(opt.draws || pf->render || opt.onframe || opt.alwaysdraw);
    if (!opt.audio.empty()) {
        pf->enablesound(kSoundRate);
        // wav is declared before pf, so it is destroyed after the platform whose callback writes
        // to it.
        pf->onsound = [&wav](const float* frames, int count) { wav.write(frames, count); };
    }
    auto game = std::make_unique<Game>(*pf);
    Game& g = *game;
    g.program = "vexaloid-sim";
    // A replay's check needs no sound, so it runs where the sound files are not.
    g.snd.unheard = replay.has_value() && opt.audio.empty();
    // The sound log is filled only when a trace or onframe can read it, and it is cleared after
    // every picture further down.
    g.snd.log.enabled = trace != nullptr || opt.onframe != nullptr;
    std::unique_ptr<Recorder> recorder;
    if (!opt.record.empty()) recorder = std::make_unique<Recorder>(g, opt.record);
    // A starting RNG is applied only to a recorder; parseargs requires --record for it.
    if (recorder && opt.startrng) recorder->startnextfrom(*opt.startrng);
    // Recorded mode is on exactly for replays, so Feeder catches up after a resume as the
    // recording expects.
    Feeder feeder(*pf, std::move(events), replay.has_value());
    // The replay's verdict: the first difference from its check lines.
    std::optional<ReplayFollower> follower;
    // With ignorechecks, the follower goes on past check lines that differ instead of stopping the
    // run there.
    if (replay) follower.emplace(*replay, opt.ignorechecks);
    std::unique_ptr<Autopilot> bot;
    if (opt.autopilot)
        bot = std::make_unique<Autopilot>(*pf, g, [&feeder](const Event& e) { feeder.apply(e); });
    std::unique_ptr<Checker> checker;
    if (opt.check) checker = std::make_unique<Checker>();
    long long checked = 0;
    // How the replay's game was played: the pause screens it entered and
    // their pictures.
    int pauses = 0, pauseframes = 0;
    // The previous picture's pause state, so that only entries into the pause screen are counted.
    bool paused = false;
    std::string line;
    // 64 KiB reserved up front so that long trace lines do not reallocate on every frame.
    line.reserve(1 << 16);
    int status = 0;

    // The order matters. The picture is traced, captured and checked before the follower judges
    // it. The frame limit is tested before any input for the next frame, so nothing is delivered
    // past the last requested frame.
    pf->onpresent = [&](int frame) {
        if (trace) {
            line.clear();
            tracefields(g, frame, pf->mousex(), pf->mousey(), opt.entities, opt.draws, line);
            std::fwrite(line.data(), 1, line.size(), trace);
        }
        for (const auto& [n, path] : opt.shots)
            if (n == frame && !writepng(path, pf->renderer().pixels(), error)) status = 2;
        if (opt.onframe) opt.onframe(g, frame);
        if (checker) {
            if (std::string broken = checker->check(g); !broken.empty()) {
                error = "frame " + std::to_string(frame) + ": " + broken;
                // Status 3 reports a broken invariant, and StopRun ends the run at this picture.
                status = 3;
                throw StopRun{};
            }
            ++checked;
        }
        g.snd.log.clear();
        const bool pausing = std::strcmp(g.screen, "pause") == 0;
        // For example, pictures in the states pause, pause, play, pause count 2 pauses and 3 pause
        // frames.
        pauses += pausing && !paused;
        pauseframes += pausing;
        paused = pausing;
        // Any verdict other than following, whether divergence or an end, stops the run.
        if (follower &&
            follower->presented(g, frame, pf->mousex(), pf->mousey()) != ReplayFollower::following)
            throw StopRun{};
        // A negative count means no limit. A count of N stops after frame N has been presented.
        if (opt.frames >= 0 && frame >= opt.frames) throw StopRun{};
        feeder.deliver(frame + 1);
        if (bot) bot->step(frame + 1);
    };
    // While the platform is suspended, it consumes script lines one at a time.
    pf->onwait = [&] { feeder.waitone(); };

    if (replay) {
        try {
            // If startup from the replay's start state fails, nothing runs and the follower is
            // never told that the program ended.
            if (replaystartup(g, replay->start)) {
                feeder.deliver(1);
                // mainframe returns false when the program ends; the follower then judges the
                // ending at the last frame drawn.
                while (mainframe(g)) {
                }
                follower->programended(pf->frame());
            }
        } catch (const StopRun&) {
        }
        // Facts and the verdict are printed only when nothing has failed: a screenshot error (2)
        // or a broken invariant (3) suppresses both.
        if (status == 0 && opt.facts) {
            int suspends = 0;
            for (const Event& e : replay->events) suspends += e.kind == Event::suspend;
            std::printf("replay facts: start %016" PRIx64
                        " rate %d pauses %d pauseframes %d "
                        "suspends %d\n",
                        startkey(replay->start), replay->start.rate, pauses, pauseframes, suspends);
        }
        if (status == 0) {
            if (follower->islost())
                std::printf("replay diverged at frame %d: %s\n", follower->lostframe(),
                            follower->what().c_str());
            else
                std::printf("replay ok: frames %d score %d wave %d\n", pf->frame(), g.player.score,
                            g.player.wave);
            // A divergent replay gives status 1, a matching one 0.
            status = follower->islost() ? 1 : 0;
        }
    } else if (opt.frames != 0) {
        feeder.deliver(1);
        if (bot) bot->step(1);
        try {
            // A game that ends with a non-zero result gives status 1; otherwise any status set
            // during the run, such as 2 from a screenshot, is kept.
            status = rungame(g) == 0 ? status : 1;
        } catch (const StopRun&) {
        }
    }
    if (trace && trace != stdout)
        std::fclose(trace);
    else if (trace)
        std::fflush(stdout);
    // Returns to the saved folder even after a failure, before any path given relative to it is
    // used.
    files::changedir(here);
    // A failure to close the audio file is appended to any earlier error, and it sets status 2
    // only if nothing else failed.
    if (std::string why; !wav.close(why)) {
        error = error.empty() ? why : error + "; " + why;
        status = status ? status : 2;
    }
    // The summary is printed only when checking ran and no invariant broke.
    if (checker && status != 3) {
        std::fprintf(stderr, "vexaloid-sim: %lld frames checked, every invariant held", checked);
        if (bot)
            std::fprintf(stderr, "; autopilot: %d games, best wave %d, best score %d", bot->games(),
                         bot->bestwave(), bot->bestscore());
        std::fprintf(stderr, "\n");
    }
    return status;
}

const char* const kUsage =
    "usage: vexaloid-sim [--dir DIR] [--seed S] [--frames N] [--input FILE | --replay FILE.vxr] "
    "[--facts] [--trace FILE] [--audio FILE.wav] [--entities] [--draws] [--shot N:FILE.png]... "
    "[--autopilot] [--check] [--record DIR [--start-rng HEX]] [--help | --version]\n";

// Options are filled in order. A later repetition of the same option overrides the earlier one,
// except --shot, which accumulates.
bool parseargs(int argc, char** argv, Options& opt, std::string& error) {
    // The whole string must be a number: "12x" stops at 2 of its 3 characters and is refused. Text
    // that is not a number, or that is out of range, makes stoll throw, which is also refused.
    auto number = [&](const std::string& s, long long& out) {
        try {
            size_t used = 0;
            out = std::stoll(s, &used);
            return used == s.size();
        } catch (...) {
            return false;
        }
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        long long n = 0;
        if (a == "--dir") {
            if (!value(opt.dir)) return false;
        } else if (a == "--seed") {
            if (!value(v)) return false;
            // The seed must fit in 32 unsigned bits, 0..4294967295.
            if (!number(v, n) || n < 0 || n > 0xffffffffLL) return error = "bad --seed " + v, false;
            opt.seed = static_cast<uint32_t>(n);
        } else if (a == "--frames") {
            if (!value(v)) return false;
            if (!number(v, n) || n < 0) return error = "bad --frames " + v, false;
            opt.frames = n;
        } else if (a == "--record") {
            if (!value(opt.record)) return false;
        } else if (a == "--start-rng") {
            if (!value(v)) return false;
            // Anything that parserngtext does not accept is refused with the stated form.
            opt.startrng = parserngtext(v);
            if (!opt.startrng)
                return error = "bad --start-rng " + v + " (want up to 16 hex digits)", false;
        } else if (a == "--replay") {
            if (!value(opt.replay)) return false;
        } else if (a == "--input") {
            if (!value(opt.input)) return false;
        } else if (a == "--trace") {
            if (!value(opt.trace)) return false;
        } else if (a == "--audio") {
            if (!value(opt.audio)) return false;
        } else if (a == "--facts") {
            opt.facts = true;
        } else if (a == "--entities") {
            opt.entities = true;
        } else if (a == "--draws") {
            opt.draws = true;
        } else if (a == "--autopilot") {
            opt.autopilot = true;
        } else if (a == "--check") {
            opt.check = true;
        } else if (a == "--help" || a == "-h") {
            opt.help = true;
        } else if (a == "--version") {
            opt.version = true;
        } else if (a == "--shot") {
            if (!value(v)) return false;
            size_t colon = v.find(':');
            // The frame is what comes before the first colon and must be at least 1. The file is
            // the rest, which must not be empty: "30:a.png" gives frame 30 and a.png, while "30:"
            // and "0:a.png" are refused.
            if (colon == std::string::npos || !number(v.substr(0, colon), n) || n < 1 ||
                colon + 1 >= v.size())
                return error = "bad --shot " + v + " (want N:FILE.png)", false;
            opt.shots.emplace_back(n, v.substr(colon + 1));
        } else {
            error = "unknown argument " + a;
            return false;
        }
    }
    // Combination checks come after the loop, so options may be given in any order.
    if (opt.startrng && opt.record.empty())
        return error = "--start-rng starts a recorded game: it needs --record", false;
    if (opt.facts && opt.replay.empty())
        return error = "--facts tells how a replay's game was played: it needs --replay", false;
    // A replay supplies its own input and its own end, so a script, the autopilot or a parsed
    // --frames, which is never negative, is refused alongside it.
    if (!opt.replay.empty() && (!opt.input.empty() || opt.autopilot || opt.frames >= 0))
        return error =
                   "--replay brings its own input and length: no --input, --autopilot or --frames",
               false;
    return true;
}

}  // namespace vx::sim
