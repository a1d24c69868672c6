// The program entry: the command line, where the files are, then the game on
// the real platform, recording every game; or a recorded game shown in the window.
#include <cstdio>
#include <cstring>
#include <string>

#include "persist/persist.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/sdl/endings.h"
#include "platform/sdl/http_client.h"
#include "platform/sdl/sdl_platform.h"
#include "shell/game.h"
#include "shell/hall.h"
#include "shell/options.h"
#include "shell/playback.h"
#include "shell/recorder.h"
#include "shell/replay.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    // Before the first message: a closed stderr must not end the game.
    vx::catchendsignals();
    const vx::Options opts = vx::readoptions(argc, argv);
    switch (opts.action) {
        case vx::Options::help:
            std::fputs(vx::usage().c_str(), stdout);
            return 0;
        case vx::Options::version:
            std::printf("%s\n", vx::versionline().c_str());
            return 0;
        case vx::Options::bad:
            std::fprintf(stderr, "vexaloid: %s\n%s", opts.error.c_str(),
                         opts.showusage ? vx::usage().c_str() : "");
            return 2;
        case vx::Options::play:
        case vx::Options::enterfile:
            break;
    }
    vx::Paths paths = vx::findpaths();
    // The hall of fame: the command line's, else hall.cfg's.
    std::string cfgerror;
    vx::HallSettings hall =
        vx::readhallcfg(vx::hallcfgpath(paths), cfgerror).value_or(vx::HallSettings{});
    if (!opts.hall.empty()) hall.url = vx::hallurl(opts.hall);
    if (!opts.name.empty()) hall.name = opts.name;
    if (!opts.hall.empty() || !opts.name.empty()) {
        if (hall.url.empty() || hall.name.empty()) {
            std::fprintf(stderr, "vexaloid: %s\n",
                         hall.url.empty()
                             ? "--name needs --hall URL (or hall = URL in hall.cfg)"
                             : "--hall needs --name NAME (or name = NAME in hall.cfg)");
            return 2;
        }
        cfgerror.clear();
    }
    if (opts.action == vx::Options::enterfile) {
        if (!hall.set()) {
            std::fprintf(
                stderr, "vexaloid: %s\n",
                cfgerror.empty() ? "--enter needs --hall URL --name NAME" : cfgerror.c_str());
            return 2;
        }
        return vx::enterfile(hall, opts.entered, vx::httpexchange);
    }
    // A hall.cfg that cannot be used is said, and the game plays for no hall.
    if (!cfgerror.empty() && opts.replay.empty())
        std::fprintf(stderr, "vexaloid: %s; playing for no hall of fame\n", cfgerror.c_str());
    // A recorded game is read whole before any window opens.
    std::optional<vx::Replay> replay;
    if (!opts.replay.empty()) {
        // A replay is a few KB of text; anything past 64 MiB is not one.
        int error = 0;
        auto bytes = vx::files::readall(opts.replay, size_t(64) << 20, &error);
        if (!bytes) {
            std::fprintf(stderr, "vexaloid: cannot read replay %s (%s)\n", opts.replay.c_str(),
                         std::strerror(error));
            return 2;
        }
        vx::ReplayError err;
        replay = vx::readreplay(std::string(bytes->begin(), bytes->end()), err);
        if (!replay) {
            std::fprintf(stderr, "vexaloid: %s:%d: %s\n", opts.replay.c_str(), err.line,
                         err.message.c_str());
            return 2;
        }
    }
    if (!paths.nohome.empty() && !replay)
        std::fprintf(stderr,
                     "vexaloid: no usable home folder (%s); the best score will not be kept\n",
                     paths.nohome.c_str());
    auto platform = vx::makesdlplatform(true, opts.windowed);
    auto game = std::make_unique<vx::Game>(*platform);
    game->paths = paths;
    if (replay) return vx::playreplay(*game, *replay);
    // Without a home for the player's files there is nowhere to keep replays either.
    std::unique_ptr<vx::Recorder> recorder;
    if (!paths.userdata.empty())
        recorder = std::make_unique<vx::Recorder>(*game, paths.userdata + "/replays");
    // Games are entered from the pending folder beside the replays, so a game
    // not yet entered at the end waits there for the next start.
    std::unique_ptr<vx::HttpClient> seeds, entries;
    std::unique_ptr<vx::HallPlay> hallplay;
    if (hall.set() && recorder) {
        seeds = vx::makehttpclient();
        entries = vx::makehttpclient();
        hallplay = std::make_unique<vx::HallPlay>(*game, hall, *seeds, *entries, *recorder,
                                                  paths.userdata + "/pending");
        game->hall = hallplay.get();
    } else if (hall.set()) {
        std::fprintf(stderr,
                     "vexaloid: no replays are kept, so no game is entered in the hall of fame\n");
    }
    return vx::rungame(*game);
}
