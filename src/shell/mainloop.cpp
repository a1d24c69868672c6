// The main loop: one frame per displayed picture, then the program's end.
#include "persist/persist.h"
#include "shell/game.h"
#include "shell/hall.h"
#include "shell/scores.h"
#include "shell/shell.h"
#include "world/bees/spawn.h"

namespace vx {

// Stars and player shots are walked every frame; enemies, their shots, splats, particles and
// points are walked only during live play, so during get-ready, a finished wave or game over they
// are left unwalked. The screen steps come after the player's update.
void framesteps(Game& g) {
    Input& in = g.input;
    g.gfx.cls();
    walk(g, g.starlist);
    walk(g, g.shotlist);
    if (!g.getready && !g.wavedone && !g.gameover) {
        if (g.wavetype == kBonusRound) bonusdecorations(g);
        spawnstep(g);
        walk(g, g.beeshotlist);
        walk(g, g.beelist);
        walk(g, g.splatlist);
        walk(g, g.partlist);
        walk(g, g.pointslist);
    }
    g.player.update(g, g.control);
    if (g.titlescr) titlestep(g);
    if (g.getready) getreadystep(g);
    waveendtest(g);
    if (g.wavedone) wavedonestep(g);
    if (g.gameover) gameoverstep(g);
    // Space is read only during play; a press made elsewhere waits for it.
    if (g.control == 1 && in.hit(Key::space)) pausescreen(g);
    if (in.hit(Key::f1)) f1step(g);
    drawscores(g);
    sidebars(g);
}

// The hall is stepped before the frame is built, so an answer that has arrived shows on this
// frame's title line. False ends the loop once Escape, the window's close request or anything else
// has set quitting.
bool mainframe(Game& g) {
    if (g.hall) g.hall->step();
    framesteps(g);
    g.bestsofar = g.player.hscore;
    presentframe(g, screenname(g));
    suspensioncheck(g);
    if (g.input.hit(Key::escape) || g.pf.quitrequested()) g.quitting = true;
    return !g.quitting;
}

// Music that is still playing gets half a second to stop before the score file is written.
void programend(Game& g) {
    if (g.watcher) g.watcher->programending(g);
    if (g.snd.musicchan.playing()) {
        stopmusic(g);
        g.pf.delay(500);
    }
    hiscorefile(g, 1);
}

int rungame(Game& g) {
    if (!startup(g)) return 1;
    while (mainframe(g)) storenewbest(g);
    programend(g);
    g.pf.setrescue(nullptr);  // everything is stored
    return 0;
}

}  // namespace vx
