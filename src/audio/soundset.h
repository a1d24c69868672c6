// The sound set, named once. Each effect is its slot's name in the game and
// its file's stem in the sound folder; each music track is its number's name
// and its file's stem, numbered in the order of the rows. The game's tables
// (audio.h), the synthesiser (tools/sndgen), the build (CMake reads these rows
// for the files it makes and installs, and writes the page's worker its list
// from them) and the tests all take the set from here.
//
// One row a line, as E(slot, stem) or T(track, stem): the build reads them so.
#pragma once

#define VX_SOUND_EFFECTS(E) \
    E(shotsnd, shot1)       \
    E(hyperspsnd, hypersp)  \
    E(gstartsnd, gstart)    \
    E(endwavesnd, endwave)  \
    E(bhitsnd, bhit)        \
    E(bhit1snd, bhit1)      \
    E(lswarmsnd, lswarm)    \
    E(sswarmsnd, sswarm)    \
    E(sbhitsnd, sbhit)      \
    E(sbdiesnd, sbdie)      \
    E(shipdiesnd, shipdie)  \
    E(flyawaysnd, flyaway)  \
    E(beewarpsnd, beewarp)  \
    E(hscoresnd, hscore)

// Each normal wave kind and the bonus round have their own track; the splash
// and the title screen share the fourth.
#define VX_MUSIC_TRACKS(T)    \
    T(kNormalTrackA, techno1) \
    T(kNormalTrackB, techno4) \
    T(kBonusTrack, techno2)   \
    T(kTitleTrack, techno3)
