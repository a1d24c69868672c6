// A hall a player can trust: one entry per start whatever the file looks
// like, games on a hall seed timed by the hall, and how each game was played
// kept beside its score, through an upgrade of an older table too.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "games.h"
#include "hall/timing.h"
#include "hallonstore.h"
#include "hallproc.h"
#include "http.h"
#include "stores.h"

namespace hall::test {
namespace {

// The real game with one line's text replaced (the line kept when absent).
std::string realwith(const std::string& from, const std::string& to) {
    std::string t = realgame();
    const size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? t : t.replace(at, from.size(), to);
}

// The frame of a replay's end line.
int64_t endframe(const std::string& replay) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(replay, m, std::regex("\nend ([0-9]+) ")));
    return std::stoll(m[1]);
}

// The click that leaves the splash, the one that starts the game, play, F1.
std::string playscript(const std::string& play, int f1 = 700) {
    return "30 tap left\n90 tap left\n" + play + std::to_string(f1) + " tap f1\n" +
           std::to_string(f1 + 60) + " quit\n";
}

class TrustTest : public HallOnEachStore {
  protected:
    Answer post(const std::string& name, const std::string& body, const std::string& seed = "") {
        httplib::Client c = client(hall_->port());
        return request(c, "POST",
                       "/api/games?name=" + query(name) + (seed.empty() ? "" : "&seed=" + seed),
                       body);
    }
    json get(const std::string& path) {
        httplib::Client c = client(hall_->port());
        return request(c, "GET", path).j();
    }
    void sql(const std::string& statements) { storekinds()[GetParam()].exec(url_, statements); }
};

TEST_P(TrustTest, EveryOtherFileOfAnEnteredStartIsRefusedWithItsHolder) {
    const Answer first = post("Ana", realgame());
    ASSERT_EQ(first.status, 201) << first.body;
    const int64_t id = first.j()["id"];
    EXPECT_TRUE(
        std::regex_match(first.j()["start"].get<std::string>(), std::regex("[0-9a-f]{16}")));
    // Two scripted games from one start (one seed, one way through the title)
    // that part before the end: the first is entered, the second is its start's.
    const std::string sweep = "300 move 200 440\n300 tap left\n";
    const std::string own = scriptedgame(playscript(sweep + "360 tap left\n"), "--seed 31");
    const std::string otherend =
        scriptedgame(playscript(sweep + "420 move 500 300\n", 640), "--seed 31");
    ASSERT_NE(own, otherend);
    const Answer mine = post("Cy", own);
    ASSERT_EQ(mine.status, 201) << mine.body;
    struct Case {
        const char* what;
        std::string body;
        int64_t holder;
    };
    const Case cases[] = {
        {"the same file under another name", realgame(), id},
        {"leading zeros", realwith("\npointer 320 400\n", "\npointer 0320 00400\n"), id},
        {"-0 and 1.0", realwith("hyperctr=0 ", "hyperctr=-0 "), id},
        {"1.0 for 1", realwith("fadealpha=1 ", "fadealpha=1.0 "), id},
        {"upper-case generator", realwith("rng d90f5ddbb1ab3c18", "rng D90F5DDBB1AB3C18"), id},
        {"upper-case check hash",
         realwith("60 check 90086dbd027e2106", "60 check 90086DBD027E2106"), id},
        {"tap for a press and its release",
         realwith("617 press left\n617 release left\n", "617 tap left\n"), id},
        {"a move to where the pointer is, a release of a key not held",
         realwith("\n1 move 200 440\n", "\n1 move 200 440\n2 move 200 440\n5 release right\n"), id},
        {"two events of one frame swapped",
         realwith("1691 press left\n1691 release left\n", "1691 release left\n1691 press left\n"),
         id},
        {"an extra check line",
         realwith("1708 release f1\n",
                  "1708 release f1\n1708 check c9b9eee3b34cb240 score 450 "
                  "wave 1\n"),
         id},
        {"the last moves changed",
         realwith("1686 move 303 457\n1691 press left\n1691 release left\n", "1686 move 100 300\n"),
         id},
        {"a game from an entered start that ends otherwise", otherend, mine.j()["id"]},
        {"one's own game sent again after a lost answer", own, mine.j()["id"]},
    };
    for (const Case& c : cases) {
        const Answer a = post("Mallory", c.body);
        EXPECT_EQ(a.status, 409) << c.what << ": " << a.body;
        EXPECT_EQ(a.j()["id"], c.holder) << c.what << ": " << a.body;
        EXPECT_FALSE(a.j()["error"].get<std::string>().empty()) << c.what;
    }
    EXPECT_EQ(get("/api/games")["total"], 2);
}

TEST_P(TrustTest, AGameOnAHallSeedIsTimedByItsOwnLength) {
    ASSERT_EQ(post("Ana", realgame()).status, 201);
    struct Case {
        const char* what;
        int64_t playedago;  // ms before the seed's moment the submission is sent, past the length
        int status;
        bool timed;
    };
    // The default allowance: 5 s and 2% of the game's length (about 11 s).
    const Case cases[] = {
        {"sent at once: not played in real time", -1, 422, false},
        {"sent as its length has passed", 1000, 201, true},
        {"sent after its length and the allowance", 60000, 201, false},
    };
    std::vector<std::pair<int64_t, bool>> entered;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        httplib::Client cl = client(hall_->port());
        const json seed = request(cl, "POST", "/api/seeds").j();
        const std::string game = gamefrom(seed["rng"]);
        const int64_t length = endframe(game) * 1000 / 60;
        if (c.playedago >= 0)
            sql("UPDATE seeds SET created_ms = created_ms - " +
                std::to_string(length + c.playedago) + " WHERE token = '" +
                seed["seed"].get<std::string>() + "'");
        const Answer a = post("Seeded", game, seed["seed"]);
        ASSERT_EQ(a.status, c.status) << a.body;
        if (a.status != 201) {
            EXPECT_NE(a.body.find("not played in real time"), std::string::npos) << a.body;
            continue;
        }
        EXPECT_EQ(a.j()["timed"], c.timed) << a.body;
        entered.emplace_back(a.j()["id"], c.timed);
        // Sent again: its start is held, timed or not.
        EXPECT_EQ(post("Seeded", game).j()["id"], a.j()["id"]);
    }
    // ?timed=1 lists the timed entries alone, ranked among themselves.
    const json timed = get("/api/games?timed=1");
    ASSERT_EQ(timed["total"], 1) << timed.dump();
    ASSERT_EQ(timed["games"].size(), 1u);
    EXPECT_EQ(timed["games"][0]["id"], entered[0].first);
    EXPECT_EQ(timed["games"][0]["rank"], 1);
    EXPECT_EQ(timed["games"][0]["timed"], true);
    const json all = get("/api/games");
    EXPECT_EQ(all["total"], 3);
    for (const json& g : all["games"])
        EXPECT_EQ(g["timed"], g["id"] == entered[0].first) << g.dump();
    EXPECT_EQ(get("/api/games?timed=2")["error"].is_string(), true);
    httplib::Client cl = client(hall_->port());
    EXPECT_NE(request(cl, "GET", "/").body.find("<bdi>Seeded</bdi> (hall seed)</td><td>"),
              std::string::npos);
    EXPECT_NE(request(cl, "GET", "/").body.find("<td class=\"name\">timed</td>"),
              std::string::npos);
}

// How each game was played, as its verifying run saw it: the frame rate its
// settings gave it, its pauses and their pictures; shown on the table too.
TEST_P(TrustTest, EachEntryTellsHowItsGameWasPlayedThroughAnUpgrade) {
    struct Case {
        const char* name;
        std::string replay;
        json rate;
        int pauses, pauseframes;
        const char* shown;
    };
    // The pauses start after the get-ready screen (frame 356 of the script):
    // 30 and 60 pictures.
    const Case cases[] = {
        {"Old", realgame(), nullptr, 0, 0, ""},
        {"Slow", scriptedgame(playscript("300 tap left\n"), "--seed 5", 10), 10, 0, 0,
         "played at 10 frames a second"},
        {"Paused",
         scriptedgame(playscript("400 tap space\n430 tap space\n500 tap space\n560 tap space\n"),
                      "--seed 6"),
         60, 2, 90, "2 pauses (1.5 s)"},
    };
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const json all = get("/api/games");
        ASSERT_EQ(all["total"], 3) << all.dump();
        httplib::Client cl = client(hall_->port());
        const std::string page = request(cl, "GET", "/").body;
        for (const Case& c : cases) {
            json g;
            for (const json& e : all["games"])
                if (e["name"] == c.name) g = e;
            ASSERT_TRUE(g.is_object()) << c.name;
            EXPECT_EQ(g["rate"], c.rate) << c.name;
            EXPECT_EQ(g["pauses"], c.pauses) << c.name;
            EXPECT_EQ(g["pauseframes"], c.pauseframes) << c.name;
            EXPECT_EQ(g["suspends"], 0) << c.name;
            EXPECT_EQ(g["timed"], false) << c.name;
            EXPECT_NE(page.find("<td class=\"name\">" + std::string(c.shown) + "</td>"),
                      std::string::npos)
                << c.name;
        }
    };
    for (const Case& c : cases) ASSERT_EQ(post(c.name, c.replay).status, 201) << c.name;
    check("as entered");
    const std::string start = get("/api/games?limit=1")["games"][0]["start"];

    // The table as the hall before the keys left it, with a second copy of
    // the real game that it let in under another spelling.
    hall_.reset();
    sql(storekinds()[GetParam()].unkeyed);
    sql("INSERT INTO games (name, score, wave, frames, version, created_ms, seed, digest)"
        " SELECT 'Copy', score, wave, frames, version, created_ms + 1, seed, digest || 'x'"
        " FROM games WHERE name = 'Old';"
        "INSERT INTO replays (game_id, body) SELECT (SELECT max(id) FROM games), body"
        " FROM replays WHERE game_id = (SELECT id FROM games WHERE name = 'Old')");
    hall_ = std::make_unique<HallProcess>(std::vector<std::string>{"--db", url_, "--rate", "0"});
    EXPECT_NE(hall_->output().find("4 earlier entries ran again for their facts (0 no longer run)"),
              std::string::npos)
        << hall_->output();
    const json all = get("/api/games");
    ASSERT_EQ(all["total"], 4);
    // Both copies stay, with their start; the earlier one holds it.
    int64_t old = 0;
    for (const json& g : all["games"]) {
        if (g["name"] == "Old") old = g["id"];
        if (g["name"] == "Old" || g["name"] == "Copy") {
            EXPECT_EQ(g["start"], start);
        }
    }
    const Answer again = post("Mallory", realwith("fadealpha=1 ", "fadealpha=1.0 "));
    EXPECT_EQ(again.status, 409) << again.body;
    EXPECT_EQ(again.j()["id"], old);
    sql("DELETE FROM replays WHERE game_id = (SELECT id FROM games WHERE name = 'Copy');"
        "DELETE FROM games WHERE name = 'Copy'");
    check("after the upgrade");
}

// The bounds of a timed game, at the default allowance: 5 s and 2%.
TEST(Timing, AGameIsTimedFromItsOwnLengthToItsAllowance) {
    struct Case {
        const char* what;
        int64_t frames, arrived;  // after the seed's moment, ms
        int64_t earlyms;
        bool timed;
    };
    const Case cases[] = {
        {"a ms before its 10 s could have passed", 600, 9999, 1, false},
        {"at once: a tool made it", 600, 40, 9960, false},
        {"as its 10 s have passed", 600, 10000, 0, true},
        {"at the end of 5 s and 2% of 10 s", 600, 15200, 0, true},
        {"a ms after that", 600, 15201, 0, false},
        {"at 10 frames a second (151 frames in 15.2 s)", 151, 15200, 0, false},
        {"frozen for a minute", 600, 70000, 0, false},
        {"an hour at 59 frames a second, 1.7% long", 216000, 3661017, 0, true},
        {"an hour at 58 frames a second, 3.4% long", 216000, 3724138, 0, false},
    };
    for (const Case& c : cases) {
        const Timing t = judgetiming(1'000'000, 1'000'000 + c.arrived, c.frames, Allowance{});
        EXPECT_EQ(t.earlyms, c.earlyms) << c.what;
        EXPECT_EQ(t.timed, c.timed) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, TrustTest, ::testing::Range<size_t>(0, storekinds().size()),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                             return std::string(storekinds()[i.param].name);
                         });

}  // namespace
}  // namespace hall::test
