// The hall's answers, one row each, on every kind of store; then the answers
// that need a server of their own (a rate, a busy slot).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <regex>

#include "games.h"
#include "hall/api.h"
#include "hall/store.h"
#include "hallonstore.h"
#include "hallproc.h"
#include "http.h"
#include "stores.h"

namespace hall::test {
namespace {

// The real game with its end line's score raised.
std::string editedscore() {
    // The leading "\n" ties the match to the start of the end line; only its score changes, so the
    // replay verifies up to frame 1708 and then diverges (see the 422 row below).
    return std::regex_replace(realgame(), std::regex("\nend (\\d+) (\\w+) score 450"),
                              "\nend $1 $2 score 950");
}

// Each instance of this suite gets its own server on the store kind picked by the parameter,
// reached through hall_.
class ApiTest : public HallOnEachStore {};

// The rows run in order on one database and lean on each other: the first entry gets id 1 and rank
// 1, later posts of the same game are 409, and the listings count it as total 1. Moving or
// removing a row changes what the rows after it must expect.
TEST_P(ApiTest, EachAnswer) {
    httplib::Client c = client(hall_->port());
    using Check = std::function<void(const Answer&)>;
    struct Row {
        const char* what;
        const char* method;
        std::string path, body;
        int status;
        // With no check, only the status (and, for errors, the JSON shape) is tested.
        Check check = nullptr;
        const char* encoding = "";  // the body's Content-Encoding, none when empty
    };
    // What the simulator's own run of a game reaches: its end line, which a
    // replay that verifies matches.
    auto reaches = [](const std::string& game) {
        std::smatch m;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void and this lambda returns a value.
        EXPECT_TRUE(
            std::regex_search(game, m, std::regex("\nend (\\d+) \\w+ score (\\d+) wave (\\d+)")));
        return json{
            {"frames", std::stoll(m[1])}, {"score", std::stoll(m[2])}, {"wave", std::stoi(m[3])}};
    };
    auto entered = [reaches](const std::string& game) {
        // want is worked out once, when the row is built, and each answer is compared on frames,
        // score and wave only, since id, rank and date depend on the database.
        return [want = reaches(game)](const Answer& a) {
            const json j = a.j();
            EXPECT_EQ(json({{"frames", j["frames"]}, {"score", j["score"]}, {"wave", j["wave"]}}),
                      want);
        };
    };
    auto says = [](const char* words) {
        return [words](const Answer& a) {
            // value("error", "") yields "" when the field is missing, so the find fails the
            // expectation instead of throwing.
            EXPECT_NE(a.j().value("error", "").find(words), std::string::npos) << a.body;
        };
    };
    // A second game different from the real one, so it can enter once (gzipped, 201) and is then a
    // duplicate when sent plain (409).
    const std::string shortgame = gamefrom("5eed");
    std::string broken = gzipped(realgame());
    // XOR with a nonzero mask always changes the middle byte, so the stream cannot inflate
    // cleanly.
    broken[broken.size() / 2] ^= 0x55;
    const Row rows[] = {
        {"a real game", "POST", "/api/games?name=Ana%20B", realgame(), 201,
         [](const Answer& a) {
             // The entry as a listing gives it, how its game was played too.
             json j = a.j();
             EXPECT_EQ(j["start"], "aed20f1ee646178e");
             EXPECT_EQ(j["timed"], false);
             EXPECT_EQ(j["rate"], nullptr);  // recorded before replays kept it
             // Erases the facts checked above and those that vary from run to run (date, version),
             // so the rest can be compared whole.
             for (const char* fact : {"start", "timed", "rate", "pauses", "pauseframes", "suspends",
                                      "date", "seed", "version"})
                 j.erase(fact);
             EXPECT_EQ(j, (json{{"id", 1},
                                {"name", "Ana B"},
                                {"score", 450},
                                {"wave", 1},
                                {"frames", 1708},
                                {"rank", 1}}));
             // The Location header names the new entry's id, 1 on an empty database.
             EXPECT_EQ(a.header("Location"), "/api/games/1");
         }},
        {"the same game again", "POST", "/api/games?name=Other", realgame(), 409},
        {"no name", "POST", "/api/games", realgame(), 400},
        {"a name of spaces", "POST", "/api/games?name=%20%20", realgame(), 400},
        {"past 1 MiB", "POST", "/api/games?name=Big", std::string((1 << 20) + 1, '#'), 413},
        {"a replay that does not verify", "POST", "/api/games?name=Liar", editedscore(), 422,
         [](const Answer& a) {
             EXPECT_EQ(a.j()["error"], "diverged at frame 1708: score 450, recorded 950");
         }},
        {"the table", "GET", "/api/games", "", 200,
         [](const Answer& a) {
             const json j = a.j();
             // Total is 1 because only the first post has entered so far; the 409, 400, 413 and
             // 422 rows added nothing.
             EXPECT_EQ(j["total"], 1);
             EXPECT_EQ(j["offset"], 0);
             ASSERT_EQ(j["games"].size(), 1u);
             const json& g = j["games"][0];
             EXPECT_EQ(g["id"], 1);
             EXPECT_EQ(g["name"], "Ana B");
             EXPECT_EQ(g["score"], 450);
             EXPECT_EQ(g["wave"], 1);
             EXPECT_EQ(g["frames"], 1708);
             EXPECT_EQ(g["rank"], 1);
             // An empty seed because the submission's URL gave none.
             EXPECT_EQ(g["seed"], "");
             EXPECT_FALSE(g["version"].get<std::string>().empty());
             EXPECT_TRUE(
                 std::regex_match(g["date"].get<std::string>(),
                                  std::regex("20\\d\\d-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")));
         }},
        {"an empty page", "GET", "/api/games?limit=0", "", 200,
         [](const Answer& a) {
             // A zero limit still reports the full total, with no games.
             EXPECT_EQ(a.j()["total"], 1);
             EXPECT_TRUE(a.j()["games"].empty());
         }},
        {"past the end", "GET", "/api/games?offset=1", "", 200,
         [](const Answer& a) { EXPECT_TRUE(a.j()["games"].empty()); }},
        {"a page too large", "GET", "/api/games?limit=501", "", 400},
        {"a negative offset", "GET", "/api/games?offset=-1", "", 400},
        {"a limit that is not a number", "GET", "/api/games?limit=ten", "", 400},
        {"one entry", "GET", "/api/games/1", "", 200,
         [](const Answer& a) {
             EXPECT_EQ(a.j()["name"], "Ana B");
             EXPECT_EQ(a.j()["rank"], 1);
         }},
        {"no such entry", "GET", "/api/games/2", "", 404},
        {"an id past every integer", "GET", "/api/games/99999999999999999", "", 404},
        {"its replay", "GET", "/api/games/1.vxr", "", 200,
         [](const Answer& a) {
             EXPECT_EQ(a.body, realgame());
             // rfind(prefix, 0) == 0 is a prefix test, so a charset or filename may follow.
             EXPECT_EQ(a.header("Content-Disposition").rfind("attachment", 0), 0u);
             EXPECT_EQ(a.header("Content-Type").rfind("text/plain", 0), 0u);
         }},
        {"no such replay", "GET", "/api/games/2.vxr", "", 404},
        {"the page", "GET", "/", "", 200,
         [](const Answer& a) {
             EXPECT_EQ(a.header("Content-Type").rfind("text/html", 0), 0u);
             // The name sits inside a bdi element in the HTML table, and the page carries no
             // script tag.
             EXPECT_NE(a.body.find("<bdi>Ana B</bdi></td><td>450</td>"), std::string::npos);
             EXPECT_NE(a.body.find("href=\"/api/games/1.vxr\""), std::string::npos);
             EXPECT_EQ(a.body.find("<script"), std::string::npos);
         }},
        {"no such page", "GET", "/nothing/here", "", 404},
        {"health", "GET", "/api/health", "", 200},
        // Gzipped bodies: the 1 MiB is what is sent, the duplicate rule is the
        // plain one, and what a stream inflates to is bounded.
        {"the real game again, gzipped", "POST", "/api/games?name=Gz", gzipped(realgame()), 409,
         says("already"), "gzip"},
        {"another real game, gzipped", "POST", "/api/games?name=Gz", gzipped(shortgame), 201,
         entered(shortgame), "gzip"},
        {"that game again, plain", "POST", "/api/games?name=Plain", shortgame, 409},
        {"a real game past 1 MiB", "POST", "/api/games?name=Long", longgame(), 413,
         says("send it gzipped")},
        {"that game gzipped", "POST", "/api/games?name=Long", gzipped(longgame()), 201,
         entered(longgame()), "gzip"},
        {"a gzip bomb", "POST", "/api/games?name=Bomb", gzipped(std::string(kInflatedMax + 1, '#')),
         413, says("inflates past 16 MiB"), "gzip"},
        {"a broken gzip stream", "POST", "/api/games?name=Gz", broken, 400,
         says("gzip stream is broken"), "gzip"},
        {"a gzip stream cut short", "POST", "/api/games?name=Gz",
         gzipped(realgame()).substr(0, 500), 400, says("cut short"), "gzip"},
        {"a plain body said to be gzipped", "POST", "/api/games?name=Gz", realgame(), 400,
         says("incorrect header check"), "gzip"},
        {"an encoding the hall does not take", "POST", "/api/games?name=Br", realgame(), 415,
         [](const Answer& a) { EXPECT_EQ(a.header("Accept-Encoding"), "gzip"); }, "br"},
        {"identity", "POST", "/api/games?name=Id", realgame(), 409, says("already"), "identity"},
    };
    // Each row is sent on the same client; SCOPED_TRACE tags every failure with the row's words.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        httplib::Headers headers;
        // An empty encoding sends no Content-Encoding header at all, which is different from the
        // explicit "identity" row.
        if (*r.encoding) headers.emplace("Content-Encoding", r.encoding);
        const Answer a = request(c, r.method, r.path, r.body, headers);
        EXPECT_EQ(a.status, r.status) << a.body;
        if (r.check) r.check(a);
        // Whatever the status code, an error body must be a JSON object whose error is one string
        // with no newline; the ASSERTs end the whole test at the first row that breaks this.
        if (a.status >= 400) {
            // Every error is one line of JSON.
            const json j = a.j();
            ASSERT_TRUE(j.is_object()) << a.body;
            ASSERT_TRUE(j["error"].is_string()) << a.body;
            EXPECT_EQ(j["error"].get<std::string>().find('\n'), std::string::npos);
        }
    }
}

// One instance per row of storekinds(), named after the kind, e.g.
// Stores/ApiTest.EachAnswer/sqlite.
INSTANTIATE_TEST_SUITE_P(Stores, ApiTest, ::testing::Range<size_t>(0, storekinds().size()),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                             return std::string(storekinds()[i.param].name);
                         });

TEST(Api, PastTheRateAnAddressIsToldWhenToComeBack) {
    TempDir dir;
    HallProcess hall({"--db", dir.path() + "/h.db", "--rate", "1"});
    httplib::Client c = client(hall.port());
    // A rate of one a minute lets a burst of two through.
    EXPECT_EQ(request(c, "POST", "/api/games?name=a", "garbage").status, 422);
    // Garbage is refused with 422 yet still spends the burst, so the rate counts attempts before
    // any replay is verified.
    EXPECT_EQ(request(c, "POST", "/api/games?name=a", "garbage").status, 422);
    // A real game is refused once the burst is spent, before its replay is looked at.
    const Answer a = request(c, "POST", "/api/games?name=a", realgame());
    EXPECT_EQ(a.status, 429);
    const int wait = std::atoi(a.header("Retry-After").c_str());
    // Retry-After is in seconds, and at one a minute the next token is at most 60 seconds away.
    EXPECT_GE(wait, 1);
    EXPECT_LE(wait, 60);
    EXPECT_EQ(request(c, "GET", "/api/games").status, 200);  // reading is not limited
}

// A proxy keeps its connections to the hall open and sends the next
// client's request on the same one: a submission refused before its replay
// is looked at must still take the replay off the connection, or the next
// request would be read from the middle of it.
TEST(Api, ARefusedSubmissionLeavesAKeptConnectionClean) {
    TempDir dir;
    // Three a minute: a burst of six, then 429.
    HallProcess hall({"--db", dir.path() + "/h.db", "--rate", "3"});
    httplib::Client c = client(hall.port());
    c.set_keep_alive(true);
    const std::string game = realgame(), big((1 << 20) + 1, '#');
    struct Case {
        const char* what;
        std::string path;
        httplib::Headers headers;
        // A reference to game or big, both declared above and alive for the whole loop.
        const std::string& body;
        int status;
    };
    const Case cases[] = {
        {"a bad name", "/api/games?name=%3Cb%3E", {}, game, 400},
        {"a bad seed", "/api/games?name=a&seed=xyz", {}, game, 400},
        {"an unknown encoding", "/api/games?name=a", {{"Content-Encoding", "br"}}, game, 415},
        {"a broken gzip stream", "/api/games?name=a", {{"Content-Encoding", "gzip"}}, game, 400},
        {"past 1 MiB", "/api/games?name=a", {}, big, 413},
        {"a game", "/api/games?name=a", {}, game, 201},
        // The burst is spent by now, or within a few more (the library may
        // refuse a body past 1 MiB before the rate is asked).
        {"past the rate", "/api/games?name=a", {}, game, 429},
        {"past the rate and past 1 MiB", "/api/games?name=a", {}, big, 429},
    };
    for (const Case& k : cases) {
        int status = request(c, "POST", k.path, k.body, k.headers).status;
        // "a game" entered once already, so a 409 here means the burst is not yet spent; up to
        // four more tries give the limiter time to refuse. Whether the earlier refusals took
        // tokens decides how many are needed.
        for (int more = 0; k.status == 429 && status == 409 && more < 4; ++more)
            status = request(c, "POST", k.path, k.body, k.headers).status;
        EXPECT_EQ(status, k.status) << k.what;
        // Sent on the kept connection right after each case: a well-formed 200 listing shows the
        // refused body was fully read off it.
        const Answer next = request(c, "GET", "/api/games?limit=1");
        EXPECT_EQ(next.status, 200) << "after " << k.what;
        EXPECT_NE(next.body.find("\"games\""), std::string::npos) << "after " << k.what;
    }
}

TEST(Api, WhenEverySlotIsBusyASubmissionGets503) {
    TempDir dir;
    const std::string go = dir.path() + "/go", started = dir.path() + "/started";
    const std::string sim = dir.path() + "/sim";
    // A fake simulator: it marks that it has started, blocks until the go file exists, then prints
    // the facts and an accepted replay line.
    std::ofstream(sim) << "#!/bin/sh\ntouch '" << started << "'\nwhile [ ! -e '" << go
                       << "' ]; do sleep 0.02; done\n"
                       << kFakeFacts << "\necho 'replay ok: frames 1708 score 450 wave 1'\n";
    // Without the execute bits the hall could not run the script.
    chmod(sim.c_str(), 0755);
    // One slot and a one-second queue wait, so a second submission gives up quickly while the
    // first holds the slot.
    HallProcess hall({"--db", dir.path() + "/h.db", "--rate", "0", "--slots", "1", "--queue-wait",
                      "1", "--sim", sim});
    auto first = std::async(std::launch::async, [&] {
        httplib::Client c = client(hall.port());
        return request(c, "POST", "/api/games?name=first", realgame());
    });
    // Polls up to 2000 times 10 ms (20 s) until the simulator has started, so the slot is surely
    // taken.
    for (int i = 0; i < 2000 && !std::filesystem::exists(started); ++i) usleep(10000);
    ASSERT_TRUE(std::filesystem::exists(started));
    httplib::Client c = client(hall.port());
    // Sent while the first run is still blocked, before go exists; writing go any earlier would
    // free the slot.
    const Answer busy = request(c, "POST", "/api/games?name=second", editedscore());
    EXPECT_EQ(busy.status, 503);
    EXPECT_GE(std::atoi(busy.header("Retry-After").c_str()), 1);
    // Releases the first run so its submission can finish and enter.
    std::ofstream(go).put('1');
    EXPECT_EQ(first.get().status, 201);
}

// SIGTERM while a submission is being verified: it is entered and answered,
// then the program ends with status 0.
TEST(Api, SigtermLetsTheSubmissionInFlightFinish) {
    TempDir dir;
    const std::string go = dir.path() + "/go", started = dir.path() + "/started";
    const std::string sim = dir.path() + "/sim";
    std::ofstream(sim) << "#!/bin/sh\ntouch '" << started << "'\nwhile [ ! -e '" << go
                       << "' ]; do sleep 0.02; done\n"
                       << kFakeFacts << "\necho 'replay ok: frames 1708 score 450 wave 1'\n";
    chmod(sim.c_str(), 0755);
    HallProcess hall({"--db", dir.path() + "/h.db", "--rate", "0", "--sim", sim});
    auto inflight = std::async(std::launch::async, [&] {
        httplib::Client c = client(hall.port());
        return request(c, "POST", "/api/games?name=Last", realgame());
    });
    for (int i = 0; i < 2000 && !std::filesystem::exists(started); ++i) usleep(10000);
    ASSERT_TRUE(std::filesystem::exists(started));
    // Sent while the simulator is blocked on go, so the submission is mid-verification.
    hall.signal(SIGTERM);
    // Gives the hall time to act on the signal before the run is released, so the test covers
    // shutdown waiting for work already in progress.
    usleep(200000);
    std::ofstream(go).put('1');
    EXPECT_EQ(inflight.get().status, 201);
    // stop() gives the exit status; 0 means the shutdown was orderly.
    EXPECT_EQ(hall.stop(), 0);
    // Reads the database directly, after the process has ended, to prove the entry was stored and
    // not only answered.
    std::unique_ptr<Store> store = openstore(dir.path() + "/h.db");
    ASSERT_EQ(store->count(), 1);
    EXPECT_EQ(store->list(1, 0)[0].name, "Last");
}

// --site: the web build's files under /play/, beside the API.
TEST(Api, TheSiteIsServedUnderPlay) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() + "/site");
    std::ofstream(dir.path() + "/site/index.html") << "<!DOCTYPE html><title>play</title>";
    HallProcess hall({"--db", dir.path() + "/h.db", "--site", dir.path() + "/site"});
    httplib::Client c = client(hall.port());
    const Answer page = request(c, "GET", "/play/index.html");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "<!DOCTYPE html><title>play</title>");
    // Any status from 400 up passes: climbing out of the site folder to the database must not be
    // served.
    EXPECT_GE(request(c, "GET", "/play/../h.db").status, 400);
    // The hall's own page at / stays in place beside the site.
    EXPECT_EQ(request(c, "GET", "/").header("Content-Type").rfind("text/html", 0), 0u);
}

// The command line: one line and status 2 for what cannot work.
TEST(Api, CommandLine) {
    TempDir dir;
    // Holds a.db and a port, so rows can hit a port that is already in use and an empty database
    // that is still open.
    HallProcess taken({"--db", dir.path() + "/a.db"});
    struct Row {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const Row rows[] = {
        {{"--help"}, 0, "usage: vexaloid-hall"},
        {{"--version"}, 0, "vexaloid-hall "},
        {{"--bogus"}, 2, "unknown argument --bogus"},
        {{"--listen"}, 2, "--listen needs a value"},
        {{"--db", dir.path() + "/b.db", "--listen", "127.0.0.1:" + std::to_string(taken.port())},
         2,
         "cannot listen on"},
        {{"--db", dir.path() + "/b.db", "--listen", "nowhere"}, 2, "bad --listen"},
        {{"--db", dir.path() + "/no/such/folder/h.db"}, 2, "cannot use the database"},
        {{"--db", dir.path() + "/b.db", "--sim", dir.path() + "/nosim"},
         2,
         "cannot run the simulator"},
        {{"--db", dir.path() + "/a.db", "hide", "x"}, 2, "hide needs an entry's id"},
        {{"--db", dir.path() + "/a.db", "hide", "5"}, 1, "no entry 5"},
    };
    for (const Row& r : rows) {
        const Ran ran = runhall(r.args);
        // Only a substring of the output is checked, and args[0] names the row when it fails.
        EXPECT_EQ(ran.status, r.status) << r.args[0] << ": " << ran.output;
        EXPECT_NE(ran.output.find(r.says), std::string::npos) << r.args[0] << ": " << ran.output;
    }
}

// hide and unhide, run beside the serving hall on its database.
TEST(Api, AHiddenEntryLeavesEveryListingUntilShownAgain) {
    TempDir dir;
    const std::string db = dir.path() + "/h.db";
    HallProcess hall({"--db", db, "--rate", "0"});
    httplib::Client c = client(hall.port());
    ASSERT_EQ(request(c, "POST", "/api/games?name=Ana", realgame()).status, 201);
    // The listings as the hall keeps them, made before the hide.
    EXPECT_EQ(request(c, "GET", "/api/games").j()["total"], 1);
    EXPECT_NE(request(c, "GET", "/").body.find("Ana"), std::string::npos);
    // hide runs as a separate process on the same database file while the hall keeps serving it.
    EXPECT_EQ(runhall({"--db", db, "hide", "1"}).status, 0);
    EXPECT_EQ(request(c, "GET", "/api/games").j()["total"], 0);
    EXPECT_EQ(request(c, "GET", "/api/games/1").status, 404);
    EXPECT_EQ(request(c, "GET", "/api/games/1.vxr").status, 404);
    EXPECT_EQ(request(c, "GET", "/").body.find("Ana"), std::string::npos);
    // A hidden entry still counts as a duplicate, so the same game cannot enter again under
    // another name.
    EXPECT_EQ(request(c, "POST", "/api/games?name=Again", realgame()).status, 409);
    EXPECT_EQ(runhall({"--db", db, "unhide", "1"}).status, 0);
    // unhide brings the entry back under its old id and name.
    EXPECT_EQ(request(c, "GET", "/api/games/1").j()["name"], "Ana");
    EXPECT_EQ(request(c, "GET", "/api/games").j()["total"], 1);
}

}  // namespace
}  // namespace hall::test
