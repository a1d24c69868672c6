// The program entry of the page: the game on the browser's platform. The sound
// set is synthesised by the page while the game starts, the best score and the
// replays live in IndexedDB (the page mounts it at /vexaloid), and as a page is
// never quit the best score is stored whenever it rises, and whatever is new
// when the page is hidden. Every game is recorded; the page offers the last one as a
// download. With `--replay FILE` (index.html?watch=ID: the page fetched an
// entry of the hall of fame into FILE) the page shows that recorded game
// instead, as `vexaloid --replay` does. With `--start-rng HEX`
// (index.html?seed=...: a seed the hall of fame gave out) the first game
// starts from that state of the random generator. On hall seeds
// (index.html?hallseed=1) each game asks the hall for its start at the click
// that begins it, and plays its own when none comes within 2 s.
#include <emscripten.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "audio/audio.h"
#include "persist/persist.h"
#include "platform/files.h"
#include "platform/web/web_platform.h"
#include "shell/game.h"
#include "shell/options.h"
#include "shell/playback.h"
#include "shell/recorder.h"
#include "shell/replay.h"
#include "shell/shell.h"

extern "C" {
void vxweb_state(int frame, const char* screen, int score, int hscore, int wave, int music);
void vxweb_syncdata();
void vxweb_setversion(const char* text);
void vxweb_offerreplay(const char* path);
void vxweb_watchfailed(const char* why);
void vxweb_watchended(int score, int wave);
void vxweb_watchlost(const char* line);
int vxweb_askseed(char* rng);
}

namespace {

// What the page has of the sound set, which arrives while the game runs: the
// effects first, then the title music, then the waves' tracks.
struct Arrivals {
    bool effects = false;                // every effect slot loaded
    bool tracks[vx::kMusicTracks] = {};  // the track's file is there
    bool all() const {
        for (bool t : tracks)
            if (!t) return false;
        return effects;
    }
};

bool haveeffects(const vx::Game& g) {
    for (const char* f : vx::kSfxFiles)
        if (!vx::files::exists(g.paths.sound(f))) return false;
    return true;
}

bool havetrack(const vx::Game& g, int track) {
    return vx::files::exists(g.paths.sound(vx::kMusicFiles[track]));
}

// The track the screen on show plays, or -1: the splash and the title share
// one, get-ready and play have the wave's.
int screentrack(const vx::Game& g) {
    if (g.titlescr || std::string_view(g.screen) == "splash") return vx::kTitleTrack;
    if (g.getready || g.control) return vx::wavetrack(g.wavetype);
    return -1;
}

// Sounds that arrived since the last picture: the effects are loaded again,
// and a track the screen should be playing starts now.
void takearrivals(vx::Game& g, Arrivals& have) {
    if (!have.effects && haveeffects(g)) {
        have.effects = true;
        vx::loadsounds(g);
    }
    for (int t = 0; t < vx::kMusicTracks; ++t) {
        if (have.tracks[t] || !havetrack(g, t)) continue;
        have.tracks[t] = true;
        if (screentrack(g) == t && !g.snd.musicchan.playing()) vx::playmusic(g, t);
    }
    // Once all is there a missing file is missing again, and says so.
    if (have.all()) g.snd.arriving = false;
}

void storebest(vx::Game& g, int& stored) {
    if (g.player.hscore == stored) return;
    vx::hiscorefile(g, 1);
    vxweb_syncdata();
    stored = g.player.hscore;
}

// The game's folders in the page's file system.
void pagepaths(vx::Game& g) {
    g.paths.sounds = "/sounds";
    g.paths.settings = "";
    g.paths.userdata = "/vexaloid";
    // The sound set is still being made: a file not there yet is late, not missing.
    g.snd.arriving = true;
    // Escape belongs to the browser: in the page it pauses.
    g.credits = "Vexaloid v1.0 (c) Marrowfinch Softworks - Press ESC to Pause";
}

// The recorded game in `path`, or nothing when the page is told why not.
std::optional<vx::Replay> readwatched(const char* path) {
    // A replay is a few KB of text; the hall takes none past 1 MiB.
    int error = 0;
    auto bytes = vx::files::readall(path, size_t(1) << 20, &error);
    if (!bytes) {
        vxweb_watchfailed(
            (std::string("the replay could not be read (") + std::strerror(error) + ")").c_str());
        return std::nullopt;
    }
    vx::ReplayError err;
    auto replay = vx::readreplay(std::string(bytes->begin(), bytes->end()), err);
    if (!replay)
        vxweb_watchfailed(("the replay is not one this game reads (line " +
                           std::to_string(err.line) + ": " + err.message + ")")
                              .c_str());
    return replay;
}

// A recorded game shown to its end: the viewer's clicks and pointer are
// ignored, Space holds it. Nothing is stored (the game's best score is the
// recording's, not this browser's) and nothing is recorded. A game that no
// longer follows its recording is said so above the picture, and shown on.
int watch(const char* path) {
    auto replay = readwatched(path);
    if (!replay) return 2;
    auto platform = vx::makewebplatform();
    auto game = std::make_unique<vx::Game>(*platform);
    vx::Game& g = *game;
    pagepaths(g);
    Arrivals have;
    platform->onpresent = [&](int frame) {
        if (g.snd.arriving) takearrivals(g, have);
        vxweb_state(frame, g.screen, g.player.score, g.player.hscore, g.player.wave,
                    g.snd.musicchan.playing() ? 1 : 0);
    };
    bool lost = false;
    const int status = vx::playreplay(g, *replay, [&lost](const std::string& line) {
        lost = true;
        vxweb_watchlost(line.c_str());
    });
    if (status == 0 || lost) vxweb_watchended(g.player.score, g.player.wave);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    vxweb_setversion(vx::versionline().c_str());
    if (argc == 3 && std::string_view(argv[1]) == "--replay") return watch(argv[2]);
    std::optional<uint64_t> startrng;
    if (argc == 3 && std::string_view(argv[1]) == "--start-rng")
        startrng = vx::parserngtext(argv[2]);
    auto platform = vx::makewebplatform();
    auto game = std::make_unique<vx::Game>(*platform);
    vx::Game& g = *game;
    pagepaths(g);

    vx::Recorder recorder(g, g.paths.userdata + "/replays");
    if (startrng) recorder.startnextfrom(*startrng);
    recorder.askstart = []() -> std::optional<uint64_t> {
        char rng[17] = {};
        if (!vxweb_askseed(rng)) return std::nullopt;
        return vx::parserngtext(rng);
    };
    std::string offered;

    Arrivals have;
    int stored = -1;
    bool started = false;
    platform->onpresent = [&](int frame) {
        if (!started) {
            // The first picture: start-up has read the best score.
            started = true;
            stored = g.player.hscore;
        }
        if (g.snd.arriving) takearrivals(g, have);
        // A new best is stored as it is made, in play too: a page can be
        // reloaded or closed at any moment.
        storebest(g, stored);
        // A game has ended and its replay is written: kept and offered.
        if (recorder.lastfile() != offered) {
            offered = recorder.lastfile();
            vxweb_syncdata();
            vxweb_offerreplay(offered.c_str());
        }
        vxweb_state(frame, g.screen, g.player.score, g.player.hscore, g.player.wave,
                    g.snd.musicchan.playing() ? 1 : 0);
    };
    platform->onsuspend = [&] { storebest(g, stored); };
    return vx::rungame(g);
}
