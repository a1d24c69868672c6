// The screens of a game: title, get-ready, wave end, wave complete, game over,
// and F1 back to the title.
#include "shell/game.h"
#include "shell/hall.h"
#include "shell/shell.h"

namespace vx {

// Draws the three scoring-zone images across row 90 at x 160, 320 and 480. It then draws one
// half-size bee for each escape, 30 pixels apart from x 100, so escapectr 2 puts bees at 100 and
// 130.
void bonusdecorations(Game& g) {
    // The three scoring zones, and one small bee for each bonus bee that got away.
    g.gfx.drawimage(g.img.bonusimg, 160, 90, 0);
    g.gfx.drawimage(g.img.bonusimg, 320, 90, 1);
    g.gfx.drawimage(g.img.bonusimg, 480, 90, 2);
    for (int i = 0; i < g.escapectr; ++i) {
        // The scale is set and reset around each bee so that only the bees are drawn at half size.
        g.gfx.setscale(0.5f, 0.5f);
        g.gfx.drawimage(g.img.beeimg, static_cast<float>(100 + 30 * i), 460, 0);
        g.gfx.setscale(1, 1);
    }
}

// Draws the title, the blinking start prompt, the credits and the hall line. On a start it sets
// the shell's counters and flags to a new game's values and hands the next frame to getreadystep.
void titlestep(Game& g) {
    DrawLayer& gfx = g.gfx;
    gfx.setblend(kBlendAlpha);
    gfx.setalpha(1.0f);
    gfx.drawimage(g.img.titleimg, 320, 120);
    gfx.setblend(kBlendAlpha);
    gfx.setalpha(g.fadealpha);
    // The prompt's alpha falls 0.02 a frame and wraps to 1 once below 0, so one blink takes about
    // 50 frames.
    g.fadealpha -= 0.02f;
    if (g.fadealpha < 0) g.fadealpha = 1.0f;
    gfx.drawimage(g.img.startimg, 320, 290);
    gfx.setalpha(1.0f);
    int w = DrawLayer::textwidth(g.credits);
    gfx.setcolor(0, 80, 0);
    // A dark copy 2 pixels right and down is drawn first as a shadow under the bright text.
    gfx.drawtext(g.credits, static_cast<float>(322 - w / 2), 464);
    gfx.setcolor(0, 250, 0);
    gfx.drawtext(g.credits, static_cast<float>(320 - w / 2), 462);
    gfx.setcolor(255, 255, 255);
    if (g.hall) hallline(g);

    // Playing for a hall, the click waits for a timed start (at most 2 s).
    bool start = g.input.hit(Key::mouseleft);
    // With a hall the hall decides, so the start may come on a later frame than the click.
    if (g.hall) start = g.hall->startgame(start);
    if (start) {
        g.spawntmr = 0;
        g.spawndelay = 120;
        g.spawnctr = 0;
        g.madectr = 0;
        g.wavesize = 10;
        g.killctr = 0;
        g.escapectr = 0;
        playsfx(g, gstartsnd);
        g.seqtmr = 0;
        g.fadealpha = 1.0f;
        g.titlescr = 0;
        g.getready = 1;
        clearplayfield(g);
        g.wavetype = kNormalWaveA;
        g.input.flushkeys();
        g.input.flushmouse();
        // Score, wave and the record flag are set after the reset; hscore is not touched, so the
        // best score carries into the next game.
        g.player.reset(g);
        g.player.score = 0;
        g.player.wave = 1;
        g.player.newhs = 0;
    }
}

void hallline(Game& g) {
    std::string_view line = g.hall->line();
    if (line.empty()) return;
    // The playfield holds 60 letters; stderr has the whole line.
    if (line.size() > 58) line = line.substr(0, 58);
    int w = DrawLayer::textwidth(line);
    g.gfx.setcolor(0, 60, 80);
    g.gfx.drawtext(line, static_cast<float>(322 - w / 2), 426);
    g.gfx.setcolor(120, 220, 255);
    g.gfx.drawtext(line, static_cast<float>(320 - w / 2), 424);
    g.gfx.setcolor(255, 255, 255);
}

// Bonus rounds and the B wave have their own tracks; every other wavetype gets the A track.
int wavetrack(int wavetype) {
    return wavetype == kBonusRound    ? kBonusTrack
           : wavetype == kNormalWaveB ? kNormalTrackB
                                      : kNormalTrackA;
}

void getreadystep(Game& g) {
    // The title left seqtmr at 0, so this step's first run sees 1 and starts the wave's music
    // then, once only.
    g.seqtmr += 1;
    if (g.seqtmr == 1) {
        stopmusic(g);
        playmusic(g, wavetrack(g.wavetype));
        g.player.reset(g);
    }
    if (g.seqtmr > 80) {
        g.gfx.setblend(kBlendAlpha);
        g.gfx.setalpha(g.fadealpha);
        g.gfx.drawimage(g.wavetype == kBonusRound ? g.img.bonusrndimg : g.img.getreadyimg, 320,
                        200);
        g.gfx.setalpha(1.0f);
        // From frame 101 the banner fades by 0.006 a frame, which takes about 167 frames; play
        // begins near seqtmr 267.
        if (g.seqtmr > 100) g.fadealpha -= 0.006f;
        if (!(g.fadealpha > 0)) {
            g.player.reset(g);
            g.getready = 0;
            g.control = 1;
            g.fadealpha = 1.0f;
            g.seqtmr = 0;
            g.input.flushmouse();
        }
    }
}

void waveendtest(Game& g) {
    // A wave ends on enough kills during play, or on three escapes at any time.
    if (!((g.control == 1 && g.killctr >= g.wavesize) || g.escapectr >= 3)) return;
    clearplayfield(g);
    stopmusic(g);
    playsfx(g, flyawaysnd);
    g.control = 0;
    g.wavedone = 1;
    g.wavetype += 1;
    // Past kBonusRound the wavetype wraps to kNormalWaveA. Otherwise the next wave gets 10 more
    // enemies and 10 frames less spawn delay, floored at 20; from 120 the floor is reached after
    // ten such steps.
    if (g.wavetype > kBonusRound) {
        // A bonus round has ended: no banner and no bonus.
        g.wavetype = kNormalWaveA;
        g.skipbanner = 1;
    } else {
        g.wavesize += 10;
        g.spawntmr = 0;
        g.spawndelay -= 10;
        if (g.spawndelay < 20) g.spawndelay = 20;
    }
    g.fadealpha = 1.0f;
    // -1 tells wavedonestep to pay the wave bonus on its first banner frame.
    g.seqtmr = -1;
    g.escapectr = 0;
    g.killctr = 0;
    g.madectr = 0;
    g.spawnctr = 0;
}

void wavedonestep(Game& g) {
    DrawLayer& gfx = g.gfx;
    // The ship flies up 6 pixels a frame, and its y also times the banner.
    g.player.y -= 6;
    int y = g.player.y;
    gfx.setblend(kBlendAlpha);
    if (y < -30 && y > -999 && g.skipbanner == 0) {
        // A glowing copy behind the banner, new size and colour every frame.
        gfx.setalpha(g.rng.rnd(0.4f, 0.8f));
        float sx = 1.2f + g.rng.rnd(0, 0.8f);
        float sy = 1.4f + g.rng.rnd(0, 1.2f);
        gfx.setscale(sx, sy);
        int r = static_cast<int>(g.rng.rnd(0, 255));
        int gr = static_cast<int>(g.rng.rnd(0, 255));
        int b = static_cast<int>(g.rng.rnd(0, 255));
        gfx.setcolor(r, gr, b);
        gfx.drawimage(g.img.wavedoneimg, 320, 198);
        gfx.setscale(1, 1);
        gfx.setcolor(255, 255, 255);
    } else {
        g.fadealpha -= 0.006f;
    }
    gfx.setalpha(1.0f);
    if (y < -30 && g.skipbanner == 0) {
        if (y < -999) gfx.setalpha(g.fadealpha);
        gfx.setscale(1.2f, 1.4f);
        float bx = 318 + g.rng.rnd(0, 4);
        float by = 198 + g.rng.rnd(0, 4);
        gfx.drawimage(g.img.wavedoneimg, bx, by);
        gfx.setalpha(1.0f);
        gfx.setscale(1, 1);
        // The 2000 bonus and the next wave are awarded once. seqtmr 0 stops any repeat, and a
        // skipped banner awards neither.
        if (g.seqtmr == -1) {
            playsfx(g, endwavesnd);
            g.seqtmr = 0;
            g.player.score += 2000;
            g.player.wave += 1;
        }
    }
    // Get-ready follows once the banner has faded, or at once when it is skipped, but only after
    // the ship is above y -299.
    if ((g.fadealpha <= 0 || g.skipbanner == 1) && y < -299) {
        g.getready = 1;
        g.wavedone = 0;
        g.fadealpha = 1.0f;
        g.seqtmr = 0;
        g.skipbanner = 0;
    }
}

void gameoverstep(Game& g) {
    g.gfx.setblend(kBlendAlpha);
    g.gfx.setalpha(g.fadealpha);
    g.gfx.drawimage(g.img.gameoverimg, 320, 200);
    g.gfx.setalpha(1.0f);
    // The ship's explosion plays out over the banner.
    walk(g, g.splatlist);
    walk(g, g.partlist);
    g.seqtmr += 1;
    // The banner holds for 120 frames, then fades by 0.006 a frame.
    if (g.seqtmr > 120) g.fadealpha -= 0.006f;
    if (!(g.fadealpha > 0)) {
        g.player.reset(g);
        g.gameover = 0;
        g.player.dead = 0;
        g.titlescr = 1;
        g.spawndelay = 30;
        g.wavetype = kNormalWaveA;
        playmusic(g, kTitleTrack);
        g.input.flushmouse();
    }
}

void f1step(Game& g) {
    stopmusic(g);
    g.gfx.cls();
    // A blank picture is shown without the frame timer's wait, followed by a one-second pause.
    presentframe(g, "blank", false);
    g.pf.delay(1000);
    g.titlescr = 1;
    g.control = 0;
    g.getready = 0;
    g.wavedone = 0;
    g.gameover = 0;
    g.skipbanner = 0;
    g.player.dead = 0;
    playmusic(g, kTitleTrack);
    g.spawndelay = 25;
    g.wavetype = kNormalWaveA;
    clearplayfield(g);
    g.input.flushkeys();
    g.input.flushmouse();
    g.player.reset(g);
}

const char* screenname(const Game& g) {
    // The flags are tested in this order, so getready wins over the others; "play" is returned
    // when none is set.
    if (g.getready) return "getready";
    if (g.wavedone) return "wavedone";
    if (g.gameover) return "gameover";
    if (g.titlescr) return "title";
    return "play";
}

}  // namespace vx
