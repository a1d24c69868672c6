// Seeds the hall gives out: a game played from one is entered with it, once,
// and marked in the table; and the store is asked before a run is paid for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "games.h"
#include "hall/store.h"
#include "hall/stores.h"
#include "hallonstore.h"
#include "hallproc.h"
#include "http.h"
#include "stores.h"

namespace hall::test {
namespace {

// The generator's state a replay starts from, from its header.
uint64_t startrng(const std::string& replay) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(replay, m, std::regex("\nrng ([0-9a-f]{16})\n")));
    return parserng(m[1]).value_or(0);
}

// A seed put straight into the hall's database, as if it had been issued.
std::string plantseed(const std::string& url, uint64_t rng, int64_t created_ms) {
    static int n = 0;
    char token[33];
    std::snprintf(token, sizeof token, "%032x", ++n);
    openstore(url)->addseed({token, rng, created_ms, false}, 0);
    return token;
}

class SeedTest : public HallOnEachStore {};

TEST_P(SeedTest, AGameOnASeedIsEnteredOnceAndMarked) {
    httplib::Client c = client(hall_->port());
    const Answer issued = request(c, "POST", "/api/seeds");
    ASSERT_EQ(issued.status, 201) << issued.body;
    const std::string token = issued.j()["seed"];
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}")));
    EXPECT_TRUE(std::regex_match(issued.j()["rng"].get<std::string>(), std::regex("[0-9a-f]{16}")));
    EXPECT_TRUE(std::regex_match(issued.j()["expires"].get<std::string>(),
                                 std::regex("20\\d\\d-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")));
    EXPECT_NE(request(c, "POST", "/api/seeds").j()["seed"], token);

    // The game a player plays from the issued seed, recorded as the game does.
    const std::string seeded = gamefrom(issued.j()["rng"]);
    EXPECT_EQ(rnghex(startrng(seeded)), issued.j()["rng"]);
    const std::string old = plantseed(url_, startrng(realgame()), nowms() - 25 * 3600 * 1000LL);
    const std::string other = recordedgames(1)[0];
    // Played a minute ago: its game has had the time to be played.
    storekinds()[GetParam()].exec(url_, "UPDATE seeds SET created_ms = created_ms - 60000");
    struct Row {
        const char* what;
        std::string seed, body;
        int status;
        const char* says;
    };
    const Row rows[] = {
        {"a seed that is not one", "nothing", realgame(), 400, "a hall seed is 32 hex digits"},
        {"a seed never issued", std::string(32, '0'), realgame(), 422,
         "no such hall seed (a seed is good for a day)"},
        {"a seed more than a day old", old, realgame(), 422,
         "no such hall seed (a seed is good for a day)"},
        {"a game from another start", token, realgame(), 422,
         "the game did not start from its hall seed"},
        {"the game on its seed", token, seeded, 201, ""},
        {"another game on the spent seed", token, other, 409,
         "this hall seed has been played already"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Answer a = request(c, "POST", "/api/games?name=Seeded&seed=" + query(r.seed), r.body);
        EXPECT_EQ(a.status, r.status) << a.body;
        if (a.status >= 400) {
            EXPECT_EQ(a.j()["error"], r.says);
        }
    }
    const json table = request(c, "GET", "/api/games").j();
    ASSERT_EQ(table["games"].size(), 1u);
    EXPECT_EQ(table["games"][0]["seed"], token);
    EXPECT_NE(request(c, "GET", "/").body.find("<bdi>Seeded</bdi> (hall seed)"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Stores, SeedTest, ::testing::Range<size_t>(0, storekinds().size()),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                             return std::string(storekinds()[i.param].name);
                         });

// A game already entered, hidden or not, is refused without running it again.
TEST(Seeds, ADuplicateCostsNoVerification) {
    TempDir dir;
    const std::string runs = dir.path() + "/runs", sim = dir.path() + "/sim";
    std::ofstream(sim) << "#!/bin/sh\necho run >> '" << runs << "'\n"
                       << kFakeFacts << "\necho 'replay ok: frames 1708 score 450 wave 1'\n";
    chmod(sim.c_str(), 0755);
    const std::string db = dir.path() + "/h.db";
    HallProcess hall({"--db", db, "--rate", "0", "--sim", sim});
    httplib::Client c = client(hall.port());
    EXPECT_EQ(request(c, "POST", "/api/games?name=Ana", realgame()).status, 201);
    EXPECT_EQ(request(c, "POST", "/api/games?name=Ana", "# again\n" + realgame()).status, 409);
    EXPECT_EQ(runhall({"--db", db, "hide", "1"}).status, 0);
    EXPECT_EQ(request(c, "POST", "/api/games?name=Ana", realgame()).status, 409);
    EXPECT_EQ(readfile(runs), "run\n");
}

}  // namespace
}  // namespace hall::test
