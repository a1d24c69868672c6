// The bee kinds. A kind is one row: how its bees are made, how they fly,
// what a laser shot does to them, how they are drawn, and how their flight
// looks to a player guessing where they go (the autopilot reads that, not a
// copy). Each kind's row lives in its own file; kBeeKinds lists them by btype.
#pragma once

#include <array>

namespace vx {

struct World;
struct starbee_tag;
struct lazershot_tag;

// The values of starbee_tag::btype, each the index of its row in kBeeKinds.
constexpr int kAttackBee = 0;
constexpr int kBonusBee = 1;
constexpr int kSwarmBee = 2;

// Where a bee will be heading over the next frames, roughly, in pixels per frame.
struct BeeMotion {
    float vx = 0.0f, vy = 0.0f;
};

struct BeeKind {
    const char* name;
    // Makes the kind's bees from starbee_tag::Create's arguments.
    void (*create)(World& g, float x, float y, float scale, int spawnid, int valueid);
    // The kind's own step of an update; it may take the bee out of beelist.
    void (*step)(World& g, starbee_tag& bee);
    // A laser shot overlaps the bee: true when the shot is used up, which ends
    // the bee's shot pass for this frame.
    bool (*hit)(World& g, starbee_tag& bee, lazershot_tag& shot);
    // Steps the animation frame and draws the bee.
    void (*draw)(World& g, starbee_tag& bee);
    // The bee's flight as a player reckons it, given the ship's column.
    BeeMotion (*motion)(const starbee_tag& bee, int shipx);
    // Touching the ship destroys it (tested after the kind's step, outside the
    // title's attract play).
    bool harmsship;
};

extern const BeeKind kAttackKind;  // attackbee.cpp
extern const BeeKind kBonusKind;   // bonusbee.cpp
extern const BeeKind kSwarmKind;   // swarmbee.cpp

// The rows by btype.
inline constexpr std::array<const BeeKind*, 3> kBeeKinds = {&kAttackKind, &kBonusKind, &kSwarmKind};

// The row of a btype; null for a value that names no kind.
const BeeKind* beekind(int btype);

// Shared steps of the kinds (starbee.cpp).
// A float cut toward zero, as the bees' random draws and places are.
int toint(float v);
// Turns one degree toward straight down; once there the heading alternates
// between the two values either side of 180.
void turndown(starbee_tag& bee);
// Moves speed pixels along the heading.
void movealong(starbee_tag& bee);
// The flight along the heading at the bee's speed.
BeeMotion headingmotion(const starbee_tag& bee);
// Sets the bee's alpha and blend for the draws that follow.
void beginbee(World& g, const starbee_tag& bee);
// Draws the bee's image at its frame, place, turn and size, and leaves the
// drawing state neutral.
void drawbeeimage(World& g, const starbee_tag& bee);
// The plain draw: the wing-beat frame stepped, then the image.
void drawbee(World& g, starbee_tag& bee);

}  // namespace vx
