// The program entry of the page: the game on the browser's platform. The sound
// set is synthesised by the page while the game starts, the best score lives
// in IndexedDB (the page mounts it at /vexaloid), and as a page is never quit
// the best score is stored whenever a game ends with a new record or the page
// is hidden.
#include <emscripten.h>

#include <memory>
#include <string_view>

#include "audio/audio.h"
#include "persist/persist.h"
#include "platform/files.h"
#include "platform/web/web_platform.h"
#include "shell/game.h"
#include "shell/options.h"
#include "shell/shell.h"

extern "C" {
void vxweb_state(int frame, const char* screen, int score, int hscore, int wave);
void vxweb_syncdata();
void vxweb_setversion(const char* text);
}

namespace {

// What the page has of the sound set, which arrives after the game starts.
struct Arrivals {
    bool effects = false;  // every effect slot loaded
    bool title = false;    // the title track is there
};

bool haveeffects(const vx::Game& g) {
    for (const char* f : vx::kSfxFiles)
        if (!vx::files::exists(g.paths.sound(f))) return false;
    return true;
}

bool havetitle(const vx::Game& g) {
    return vx::files::exists(g.paths.sound(vx::kMusicFiles[vx::kTitleTrack]));
}

void storebest(vx::Game& g, int& stored) {
    if (g.player.hscore == stored) return;
    vx::hiscorefile(g, 1);
    vxweb_syncdata();
    stored = g.player.hscore;
}

}  // namespace

int main() {
    vxweb_setversion(vx::versionline().c_str());
    auto platform = vx::makewebplatform();
    auto game = std::make_unique<vx::Game>(*platform);
    vx::Game& g = *game;
    g.paths.sounds = "/sounds";
    g.paths.settings = "";
    g.paths.userdata = "/vexaloid";

    Arrivals have;
    int stored = -1;
    bool started = false;
    platform->onpresent = [&](int frame) {
        if (!started) {
            // The first picture: start-up has read the best score and the effects.
            started = true;
            stored = g.player.hscore;
            have.effects = haveeffects(g);
            have.title = havetitle(g);
        }
        // Sounds that arrived late: the effects are loaded again, and the title
        // music starts if it should already be playing.
        if (!have.effects && haveeffects(g)) {
            have.effects = true;
            vx::loadsounds(g);
        }
        if (!have.title && havetitle(g)) {
            have.title = true;
            const bool titlemusic = g.titlescr || std::string_view(g.screen) == "splash";
            if (titlemusic && g.snd.musicchan.playing()) vx::playmusic(g, vx::kTitleTrack);
        }
        if (!g.control) storebest(g, stored);
        vxweb_state(frame, g.screen, g.player.score, g.player.hscore, g.player.wave);
    };
    platform->onsuspend = [&] { storebest(g, stored); };
    return vx::rungame(g);
}
