// What only PostgreSQL has to show: several servers on one database migrate
// it once and enter a game once, and a store survives the database going away.
// The API's behaviour on this store is tested with every other store.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <pqxx/pqxx>
#include <thread>
#include <vector>

#include "hall/store.h"
#include "pgcluster.h"

namespace hall {
namespace {

using test::PgCluster;

#define NEED_POSTGRES(cluster) \
    if (!(cluster).available()) GTEST_SKIP() << (cluster).skipreason()

NewEntry game(const std::string& digest, int64_t score) {
    NewEntry e;
    e.name = "Ada";
    e.version = "1.0.0";
    e.score = score;
    e.wave = 3;
    e.frames = 1708;
    e.digest = digest;
    e.replay = "vxr 1\nend\n";
    return e;
}

// Runs f on n threads released together.
void together(int n, const std::function<void(int)>& f) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < n) std::this_thread::yield();
            f(i);
        });
    for (auto& t : threads) t.join();
}

TEST(PgStore, ServersStartingAtOnceMigrateOnce) {
    PgCluster& cluster = PgCluster::shared();
    NEED_POSTGRES(cluster);
    const std::string url = cluster.newdb();
    std::vector<std::unique_ptr<Store>> stores(6);
    std::atomic<int> failed{0};
    together(6, [&](int i) {
        try {
            stores[i] = openstore(url);
        } catch (const std::exception& e) {
            failed.fetch_add(1);
            ADD_FAILURE() << e.what();
        }
    });
    ASSERT_EQ(failed.load(), 0);
    pqxx::connection c(url);
    pqxx::nontransaction w(c);
    const pqxx::result versions =
        w.exec("SELECT version, count(*) FROM schema_version GROUP BY version ORDER BY version");
    ASSERT_GE(versions.size(), 1u);
    for (int i = 0; i < static_cast<int>(versions.size()); ++i) {
        EXPECT_EQ(versions[i][0].as<int>(), i + 1) << "the steps are recorded in order";
        EXPECT_EQ(versions[i][1].as<int>(), 1) << "step " << i + 1 << " recorded twice";
    }
    // Every server sees the same, working table.
    ASSERT_TRUE(stores[0]->add(game("d1", 10)));
    for (auto& s : stores) EXPECT_EQ(s->count(), 1);
}

TEST(PgStore, RefusesASchemaNewerThanItKnows) {
    PgCluster& cluster = PgCluster::shared();
    NEED_POSTGRES(cluster);
    const std::string url = cluster.newdb();
    openstore(url);
    {
        pqxx::connection c(url);
        pqxx::work w(c);
        w.exec("INSERT INTO schema_version VALUES (9999, 0)");
        w.commit();
    }
    try {
        openstore(url);
        FAIL() << "a server opened a schema newer than it knows";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("version 9999"), std::string::npos) << e.what();
    }
}

// A database that cannot be used stops the server at start with one line.
TEST(PgStore, AnUnusableDatabaseIsOneLineAtStart) {
    PgCluster& cluster = PgCluster::shared();
    NEED_POSTGRES(cluster);
    const std::string url = cluster.newdb();
    const std::string nodb = url.substr(0, url.find('?')) + "_missing" + url.substr(url.find('?'));
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no server at that socket", "postgresql:///hall?host=/nonexistent-vexaloid-socket"},
        {"no such database", nodb},
    };
    for (const auto& [what, bad] : cases) {
        try {
            openstore(bad);
            ADD_FAILURE() << what << ": opened";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind("cannot connect to the PostgreSQL database: ", 0), 0u)
                << what << ": " << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << what << ": " << message;
        }
    }
}

TEST(PgStore, TheSameGameAtOnceOnSeveralServersIsEnteredOnce) {
    PgCluster& cluster = PgCluster::shared();
    NEED_POSTGRES(cluster);
    const std::string url = cluster.newdb();
    constexpr int kServers = 8;
    std::vector<std::unique_ptr<Store>> stores;
    for (int i = 0; i < kServers; ++i) stores.push_back(openstore(url));
    // Several rounds, each a new game sent to every server at the same moment.
    for (int round = 0; round < 5; ++round) {
        std::atomic<int> entered{0}, duplicates{0};
        together(kServers, [&](int i) {
            if (stores[i]->add(game("same" + std::to_string(round), 100 + round)))
                entered.fetch_add(1);
            else
                duplicates.fetch_add(1);
        });
        EXPECT_EQ(entered.load(), 1) << "round " << round;
        EXPECT_EQ(duplicates.load(), kServers - 1) << "round " << round;
    }
    EXPECT_EQ(stores[0]->count(), 5);
}

// While the database is stopped every call fails with StoreUnavailable (503)
// and none crashes or hangs; once it is back, the same store object works and
// nothing entered before is lost.
TEST(PgStore, UnavailableWhileTheDatabaseIsGoneAndRecoversWithoutRestart) {
    PgCluster cluster;  // its own: stopping the shared one would fail other tests
    NEED_POSTGRES(cluster);
    auto store = openstore(cluster.newdb());
    const auto first = store->add(game("before", 50));
    ASSERT_TRUE(first);
    // Several idle connections, all of which the restart breaks.
    together(4, [&](int) { store->list(10, 0); });

    cluster.halt();
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"add", [&] { store->add(game("during", 60)); }},
        {"list", [&] { store->list(10, 0); }},
        {"get", [&] { store->get(first->id); }},
        {"replay", [&] { store->replay(first->id); }},
        {"rank", [&] { store->rank(*first); }},
        {"count", [&] { store->count(); }},
        {"sethidden", [&] { store->sethidden(first->id, true); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_THROW(call(), StoreUnavailable) << name << " while the database is stopped";
    EXPECT_FALSE(store->healthy());

    cluster.resume();
    EXPECT_TRUE(store->healthy());
    const auto after = store->add(game("after", 70));
    ASSERT_TRUE(after);
    const auto listed = store->list(10, 0);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, after->id);
    EXPECT_EQ(listed[1].id, first->id);
    EXPECT_FALSE(store->add(game("before", 50))) << "the duplicate rule holds after the restart";

    // A restart while connections sit idle in the store: the next call of each
    // kind succeeds at once (a broken idle connection is replaced, not reported).
    together(4, [&](int) { store->list(10, 0); });
    cluster.halt();
    cluster.resume();
    for (const auto& [name, call] : calls) {
        if (std::string(name) == "sethidden") continue;
        EXPECT_NO_THROW(call()) << name << " after a restart";
    }
}

}  // namespace
}  // namespace hall
