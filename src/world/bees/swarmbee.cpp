// The swarm bee: eight appear on a ring and fly to its centre; the first to
// have flown 150 pixels merges the survivors into one attack bee, bigger and
// worth more for every member that is left.
#include "world/bees/beekind.h"
#include "world/world.h"

namespace vx {

namespace {

// Eight bees on a ring of radius 150, each facing its centre.
void create(World& g, float, float, float, int spawnid, int) {
    if (g.titlescr == 0 && g.madectr == g.wavesize) return;
    ++g.madectr;
    if (g.titlescr == 0) playsfx(g, beewarpsnd);
    int cx = toint(g.rng.rnd(140.0f, 500.0f));
    int cy = toint(g.rng.rnd(20.0f, 200.0f));
    for (int i = 0; i < 8; ++i) {
        float angle = static_cast<float>(180 + 45 * i);
        starbee_tag& b = g.beelist.add();
        b.spawnid = spawnid;
        b.x = static_cast<float>(cx) - 150.0f * sindeg(angle);
        b.y = static_cast<float>(cy) + 150.0f * cosdeg(angle);
        b.alpha = 0.1f;
        b.scale = 0.2f;
        b.rotation = angle;
        b.btype = kSwarmBee;
    }
}

void step(World& g, starbee_tag& bee) {
    bee.alpha += 0.01f;
    if (bee.alpha > 1.0f) bee.alpha = 1.0f;
    bee.x += 2.0f * sindeg(bee.rotation);
    bee.y -= 2.0f * cosdeg(bee.rotation);
    if (bee.spawntravel >= 150) {
        int id = bee.spawnid;
        float mx = static_cast<float>(toint(bee.x));
        float my = static_cast<float>(toint(bee.y));
        float m = 0.2f;
        int v = 8;
        g.beelist.remove(&bee);
        g.beelist.walk([&](starbee_tag& other) {
            if (other.btype == kSwarmBee && other.spawnid == id) {
                m += 0.1f;
                --v;
                g.beelist.remove(&other);
            }
        });
        if (g.titlescr != 0) {
            starbee_tag::Create(g, kAttackBee, mx, my, g.rng.rnd(0.2f, 1.0f), 0, 0);
        } else {
            playsfx(g, lswarmsnd);
            if (v > 7) v = 7;
            starbee_tag::Create(g, kAttackBee, mx, my, m, 0, v);
        }
    }
    bee.spawntravel += 2;
}

bool inbeelist(World& g, const starbee_tag* bee) {
    bool found = false;
    g.beelist.each([&](const starbee_tag& b) { found = found || &b == bee; });
    return found;
}

// A swarm shot down to its last member before it could merge never makes its
// attack bee; it counts as that attack bee's kill so the wave can still end.
void creditlostswarm(World& g, const starbee_tag& bee, bool wasmember) {
    if (g.titlescr != 0 || !wasmember) return;
    bool others = false;
    g.beelist.each([&](const starbee_tag& b) {
        others = others || (&b != &bee && b.btype == kSwarmBee && b.spawnid == bee.spawnid);
    });
    if (!others) ++g.killctr;
}

bool hit(World& g, starbee_tag& bee, lazershot_tag& shot) {
    bool wasmember = inbeelist(g, &bee);
    playsfx(g, bhit1snd);
    points_tag::Create(g, bee.x, bee.y, 0);
    beesplat_tag::Create(g, bee.x, bee.y, 0.0f);
    g.player.score += valuetab[0];
    g.beelist.remove(&bee);
    g.shotlist.remove(&shot);
    creditlostswarm(g, bee, wasmember);
    return true;
}

BeeMotion motion(const starbee_tag& bee, int) {
    return {2.0f * sindeg(bee.rotation), -2.0f * cosdeg(bee.rotation)};
}

}  // namespace

const BeeKind kSwarmKind = {"swarm", create, step, hit, drawbee, motion, false};

}  // namespace vx
