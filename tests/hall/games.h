// Replays for the hall to verify: the checked-in real game, and many short
// games of their own recorded by the simulator from a script.
#pragma once

#include <string>
#include <vector>

namespace hall::test {

std::string readfile(const std::string& path);
// What a stand-in simulator prints before its verdict: how its game was played.
inline const std::string kFakeFacts =
    "echo 'replay facts: start 0123456789abcdef rate 60 pauses 0 pauseframes 0 suspends 0'";
// tests/replays/real_game_450.vxr: 1708 frames, score 450, wave 1.
const std::string& realgame();
// At least count distinct games (each a valid replay), made once per test
// program by the simulator: runs of 40 games each, a seed a run.
const std::vector<std::string>& recordedgames(size_t count);
// One short game recorded by the simulator from the given state of the random
// generator (vexaloid-sim --start-rng), as a hall seed's game is played.
std::string gamefrom(const std::string& rnghex);
// One game the simulator records from a script of its own (its first click
// at frame 30 leaves the splash, the one at 90 starts the game), with flags
// such as --seed; with timerhz, the settings file the run reads sets that
// frame timer rate.
std::string scriptedgame(const std::string& script, const std::string& flags = "", int timerhz = 0);
// A real game whose replay is past 1 MiB: one the autopilot plays and the
// simulator records, made once per test program.
const std::string& longgame();

}  // namespace hall::test
