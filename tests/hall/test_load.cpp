// Many clients at once: every game entered exactly once, no server error,
// and a kill -9 in the middle of it losing no acknowledged entry.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "games.h"
#include "hallproc.h"
#include "http.h"
#include "stores.h"

namespace hall::test {
namespace {

// Each of the 20 clients gets 10 of the 200 games on average, but the split depends on timing,
// since the threads draw indices from one shared counter.
constexpr size_t kGames = 200;
constexpr int kClients = 20;
constexpr auto kDeadline = std::chrono::seconds(300);

// game is an index into recordedgames(kGames); id and score are what the server answered with 201,
// so a later read can be checked against them.
struct Acked {
    size_t game;
    int64_t id, score;
};

// kClients threads share the games in order; each stops at the first request
// that gets no answer, at stop, or at the deadline.
struct Load {
    // next++ hands each index to exactly one thread, so no game is posted twice during a run; it
    // may grow past kGames, which only ends the loops.
    std::atomic<size_t> next{0};
    // Counted outside mu so the reader and the kill loop can poll it while clients run.
    std::atomic<int> acked{0};
    std::atomic<bool> stop{false};
    std::mutex mu;
    std::vector<Acked> entries;
    std::vector<int> statuses;

    void run(int port) {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        std::vector<std::thread> clients;
        for (int t = 0; t < kClients; ++t)
            clients.emplace_back([&, t] {
                httplib::Client c = client(port);
                const std::vector<std::string>& games = recordedgames(kGames);
                // Short-circuit order matters: once stop is set or the deadline passes, next is
                // not incremented, so no index is drawn and left unsent.
                for (size_t i; !stop && std::chrono::steady_clock::now() < deadline &&
                               (i = next++) < kGames;) {
                    const Answer a = request(
                        c, "POST", "/api/games?name=client%20" + std::to_string(t), games[i]);
                    std::lock_guard lock(mu);
                    statuses.push_back(a.status);
                    // Status 0 means no answer (as after a kill): the status is still recorded,
                    // and the thread ends without drawing more games.
                    if (a.status == 0) return;
                    if (a.status == 201) {
                        entries.push_back({i, a.j()["id"], a.j()["score"]});
                        ++acked;
                    }
                }
            });
        for (std::thread& t : clients) t.join();
    }
};

class LoadTest : public ::testing::TestWithParam<size_t> {
  protected:
    void SetUp() override {
        url_ = storekinds()[GetParam()].fresh(dir_.path());
        if (url_.empty()) GTEST_SKIP() << storekinds()[GetParam()].name << " cannot run here";
        // Built here, before the server starts and before any client thread calls it in run().
        recordedgames(kGames);
    }
    std::vector<std::string> args() const {
        return {"--db", url_, "--rate", "0", "--queue-wait", "120"};
    }
    TempDir dir_;
    std::string url_;
};

TEST_P(LoadTest, TwentyClientsEnterTwoHundredGamesEachOnce) {
    HallProcess hall(args());
    Load load;
    // A reader beside them: the table it gets counts every entry acknowledged
    // before it asked (an answer kept from older data would count fewer).
    std::atomic<bool> entering{true};
    std::vector<std::pair<int, int>> stale;  // acknowledged before, counted
    int reads = 0;
    std::thread reader([&] {
        httplib::Client c = client(hall.port());
        while (entering) {
            // Read before the request goes out, so every entry counted in before was acknowledged
            // before the server saw the request and must be in its total.
            const int before = load.acked;
            const Answer a = request(c, "GET", "/api/games?limit=3");
            if (a.status != 200) continue;
            ++reads;
            const int total = a.j()["total"];
            if (total < before) stale.emplace_back(before, total);
        }
    });
    load.run(hall.port());
    entering = false;
    reader.join();
    // The message is only built when the expectation fails, so stale[0] exists whenever it is
    // read; the join above ends the reader's writes to stale and reads.
    EXPECT_TRUE(stale.empty()) << stale.size() << " stale tables of " << reads << ", the first "
                               << stale[0].second << " entries after " << stale[0].first;
    // 200 statuses means no client ended early on a missing answer or the deadline.
    EXPECT_EQ(load.statuses.size(), kGames);
    for (int s : load.statuses) EXPECT_EQ(s, 201);
    std::set<int64_t> ids;
    for (const Acked& a : load.entries) ids.insert(a.id);
    // 200 distinct ids: no two games were merged into one entry.
    EXPECT_EQ(ids.size(), kGames);
    httplib::Client c = client(hall.port());
    EXPECT_EQ(request(c, "GET", "/api/games?limit=0").j()["total"], kGames);
    // Every game a second time: each one a duplicate.
    for (size_t i = 0; i < kGames; i += 10) {
        EXPECT_EQ(request(c, "POST", "/api/games?name=again", recordedgames(kGames)[i]).status,
                  409);
    }
}

TEST_P(LoadTest, KillNineUnderLoadLosesNoAcknowledgedEntry) {
    // Held by pointer so a new process can be started on the same store after the kill.
    auto hall = std::make_unique<HallProcess>(args());
    Load load;
    std::thread loader([&] { load.run(hall->port()); });
    // The kill comes once a quarter of the games are acknowledged.
    for (int i = 0; i < 30000 && load.acked < static_cast<int>(kGames / 4); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    hall->kill9();
    load.stop = true;
    loader.join();
    ASSERT_GE(load.entries.size(), kGames / 4);
    // A kill mid-request shows as 0; anything else would be a server error.
    for (int s : load.statuses) EXPECT_TRUE(s == 0 || s == 201) << s;

    if (url_.rfind("sqlite:", 0) == 0) {
        sqlite3* db = nullptr;
        // The URL is "sqlite:" followed by the file path, hence substr(7).
        ASSERT_EQ(sqlite3_open(url_.substr(7).c_str(), &db), SQLITE_OK);
        std::string result;
        sqlite3_exec(
            db, "PRAGMA integrity_check",
            [](void* out, int, char** v, char**) {
                *static_cast<std::string*>(out) += v[0] ? v[0] : "";
                return 0;
            },
            &result, nullptr);
        sqlite3_close(db);
        EXPECT_EQ(result, "ok");
    }
    hall = std::make_unique<HallProcess>(args());
    httplib::Client c = client(hall->port());
    const std::vector<std::string>& games = recordedgames(kGames);
    for (const Acked& a : load.entries) {
        const Answer e = request(c, "GET", "/api/games/" + std::to_string(a.id));
        ASSERT_EQ(e.status, 200) << "entry " << a.id;
        EXPECT_EQ(e.j()["score"], a.score);
        EXPECT_EQ(request(c, "GET", "/api/games/" + std::to_string(a.id) + ".vxr").body,
                  games[a.game]);
    }
    // The rest go in now; the acknowledged ones are duplicates.
    std::set<size_t> acked;
    for (const Acked& a : load.entries) acked.insert(a.game);
    for (size_t i = 0; i < kGames; ++i) {
        const int status = request(c, "POST", "/api/games?name=again", games[i]).status;
        if (acked.count(i)) {
            EXPECT_EQ(status, 409) << "game " << i;
        } else {
            // An unacknowledged game may still have been stored before the kill, so either answer
            // is allowed.
            EXPECT_TRUE(status == 201 || status == 409) << "game " << i << ": " << status;
        }
    }
    // After the reposts every game is in exactly once.
    EXPECT_EQ(request(c, "GET", "/api/games?limit=0").j()["total"], kGames);
}

// One instantiation per store kind, each test named after its store.
INSTANTIATE_TEST_SUITE_P(Stores, LoadTest, ::testing::Range<size_t>(0, storekinds().size()),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                             return std::string(storekinds()[i.param].name);
                         });

}  // namespace
}  // namespace hall::test
