// The store's promises, on every kind of database: what is added comes back
// exactly, in rank order, hidden entries vanish from every read, and the
// database itself refuses a second copy of a game.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <set>
#include <thread>

#include "hall/stores.h"
#include "stores.h"

namespace hall::test {
namespace {

// Builds an entry whose digest is the key a second copy collides on, so tests pass the same digest
// to provoke a refusal and fresh ones to avoid it; the other fields follow from the score, e.g.
// score 1250 gives wave 1 + 1250/1000 = 2 and frames 600 + 1250 = 1850, and the replay embeds the
// digest so each entry's body differs.
NewEntry game(const std::string& name, int64_t score, const std::string& digest) {
    NewEntry n;
    n.name = name;
    n.score = score;
    n.wave = static_cast<int32_t>(1 + score / 1000);
    n.frames = 600 + score;
    n.version = "1.0.0";
    n.digest = digest;
    n.facts.start = digest;
    n.replay = "vexaloid-replay 1\n# " + digest + "\n";
    return n;
}

// Each parameter indexes storekinds(); dir_ is declared before store_, so members are destroyed in
// reverse and the store is closed before the temporary directory goes.
class StoreTest : public ::testing::TestWithParam<size_t> {
  protected:
    void SetUp() override {
        url_ = storekinds()[GetParam()].fresh(dir_.path());
        // An empty URL from fresh() means this kind of database is not available on this machine,
        // so the test is skipped rather than failed.
        if (url_.empty()) GTEST_SKIP() << storekinds()[GetParam()].name << " cannot run here";
        store_ = openstore(url_);
    }
    TempDir dir_;
    std::string url_;
    std::unique_ptr<Store> store_;
};

TEST_P(StoreTest, WhatIsAddedComesBackExactly) {
    // Quotes, SQL text and non-ASCII letters in the name check that values reach the database as
    // data and come back unchanged.
    NewEntry n = game("Zoë «ace» '); DROP TABLE games;--", 1250, "aa01");
    n.seed = "s3ed";
    // The explicit length keeps the embedded NUL and the bytes after it, which the const char*
    // constructor alone would cut off at the NUL.
    n.replay = std::string("vexaloid-replay 1\r\n# \xe2\x80\xae odd bytes\0kept\n", 38);
    // Taken before the add so created_ms can be bracketed between this moment and the one after.
    const int64_t before = nowms();
    std::optional<Entry> e = store_->add(n);
    ASSERT_TRUE(e);
    EXPECT_GT(e->id, 0);
    EXPECT_GE(e->created_ms, before);
    EXPECT_LE(e->created_ms, nowms());
    // The same field checks run on both reads, by id and through the first row of the listing, so
    // both paths must decode an entry alike.
    for (const std::optional<Entry>& got :
         {store_->get(e->id), std::optional(store_->list(10, 0).at(0))}) {
        ASSERT_TRUE(got);
        EXPECT_EQ(got->id, e->id);
        EXPECT_EQ(got->name, n.name);
        EXPECT_EQ(got->score, 1250);
        EXPECT_EQ(got->wave, n.wave);
        EXPECT_EQ(got->frames, n.frames);
        EXPECT_EQ(got->version, "1.0.0");
        EXPECT_EQ(got->seed, "s3ed");
        EXPECT_EQ(got->created_ms, e->created_ms);
        EXPECT_FALSE(got->hidden);
    }
    EXPECT_EQ(store_->replay(e->id), n.replay);
    EXPECT_EQ(store_->count(), 1);
    // No entry has the next id yet, so both reads must come back empty rather than throw.
    EXPECT_FALSE(store_->get(e->id + 1));
    EXPECT_FALSE(store_->replay(e->id + 1));
    EXPECT_TRUE(store_->healthy());
}

TEST_P(StoreTest, ASecondCopyOfAGameIsRefusedAndLeavesNothing) {
    ASSERT_TRUE(store_->add(game("first", 500, "d1")));
    // Same digest under another name and a higher score: the refusal depends on the digest alone.
    EXPECT_FALSE(store_->add(game("second", 900, "d1")));
    ASSERT_EQ(store_->count(), 1);
    EXPECT_EQ(store_->list(10, 0).at(0).name, "first");
    // The refused insert used no id: the next entry follows the first.
    std::optional<Entry> next = store_->add(game("third", 100, "d2"));
    ASSERT_TRUE(next);
    EXPECT_EQ(store_->count(), 2);
}

TEST_P(StoreTest, TheTableIsBestScoreFirstTiesByEarlierEntry) {
    const int64_t scores[] = {300, 900, 300, 1200, 900, 50};
    std::vector<Entry> added;
    for (size_t i = 0; i < std::size(scores); ++i)
        added.push_back(
            *store_->add(game("p" + std::to_string(i), scores[i], "h" + std::to_string(i))));
    // Best score first, ties by earlier entry: 1200 (p3), then the two 900s in entry order (p1,
    // p4), the two 300s (p0, p2), and 50 (p5); rank is the 1-based place.
    const std::vector<std::string> want = {"p3", "p1", "p4", "p0", "p2", "p5"};
    const std::vector<Entry> all = store_->list(100, 0);
    ASSERT_EQ(all.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(all[i].name, want[i]) << "place " << i;
        EXPECT_EQ(store_->rank(all[i]), static_cast<int64_t>(i + 1)) << all[i].name;
    }
    struct Page {
        int limit, offset;
        std::vector<std::string> names;
    };
    const Page pages[] = {
        {2, 0, {"p3", "p1"}}, {2, 2, {"p4", "p0"}}, {4, 4, {"p2", "p5"}}, {3, 6, {}}, {0, 0, {}}};
    for (const Page& p : pages) {
        std::vector<std::string> got;
        for (const Entry& e : store_->list(p.limit, p.offset)) got.push_back(e.name);
        EXPECT_EQ(got, p.names) << "limit " << p.limit << " offset " << p.offset;
    }
}

TEST_P(StoreTest, HiddenEntriesLeaveEveryReadUntilShownAgain) {
    Entry a = *store_->add(game("a", 700, "x1"));
    Entry b = *store_->add(game("b", 400, "x2"));
    ASSERT_TRUE(store_->sethidden(a.id, true));
    EXPECT_FALSE(store_->get(a.id));
    EXPECT_FALSE(store_->replay(a.id));
    EXPECT_EQ(store_->count(), 1);
    ASSERT_EQ(store_->list(10, 0).size(), 1u);
    EXPECT_EQ(store_->list(10, 0)[0].id, b.id);
    // With a hidden, b (400) is alone and ranks first; once a (700) is shown again b drops to
    // second.
    EXPECT_EQ(store_->rank(b), 1);
    // Hidden is not deleted: the game stays a duplicate, and comes back whole.
    EXPECT_FALSE(store_->add(game("again", 700, "x1")));
    ASSERT_TRUE(store_->sethidden(a.id, false));
    EXPECT_EQ(store_->get(a.id)->name, "a");
    EXPECT_EQ(store_->rank(b), 2);
    // An id no entry has makes sethidden report false.
    EXPECT_FALSE(store_->sethidden(b.id + 100, true));
}

// The table's size and the ranks come from counts the database keeps; a
// table made before it kept them gets them from its entries when the hall
// upgrades it, and they follow every change after, whatever makes it.
TEST_P(StoreTest, TheKeptCountsMatchTheTableThroughAnUpgrade) {
    const int64_t scores[] = {300, 900, 300, 1200, 900, 50, 900};
    std::vector<Entry> added;
    for (size_t i = 0; i < std::size(scores); ++i)
        added.push_back(
            *store_->add(game("p" + std::to_string(i), scores[i], "u" + std::to_string(i))));
    ASSERT_TRUE(store_->sethidden(added[1].id, true));
    // Hiding an already hidden entry must not lower the kept count a second time.
    ASSERT_TRUE(store_->sethidden(added[1].id, true));  // twice hidden, once counted
    // The store is closed before the raw statements so the table is changed under no open
    // connection, and reopening runs the upgrade.
    store_.reset();
    const StoreKind& kind = storekinds()[GetParam()];
    // Puts the table back into its older form without the keys and kept counts, so the reopened
    // store must rebuild them from the entries.
    kind.exec(url_, std::string(kind.unkeyed) + kind.uncount);
    store_ = openstore(url_);
    // Each visible entry's rank is its place in the listing.
    const auto ranked = [&](size_t visible) {
        const std::vector<Entry> all = store_->list(100, 0);
        ASSERT_EQ(all.size(), visible);
        EXPECT_EQ(store_->count(), static_cast<int64_t>(visible));
        for (size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(store_->rank(all[i]), static_cast<int64_t>(i + 1)) << all[i].name;
    };
    // Seven entries with one hidden leave six visible.
    ranked(6);
    ASSERT_TRUE(store_->sethidden(added[1].id, false));
    ranked(7);
    // Hiding one and adding a new game cancel out: seven visible again, and the new 900 must rank
    // after the earlier 900s.
    ASSERT_TRUE(store_->sethidden(added[4].id, true));
    ASSERT_TRUE(store_->add(game("late", 900, "u-late")));
    ranked(7);
    // A refused duplicate must leave the counts as they were.
    EXPECT_FALSE(store_->add(game("again", 900, "u-late")));
    ranked(7);
    // An operator's own delete keeps the counts too.
    kind.exec(url_, "DELETE FROM replays WHERE game_id = " + std::to_string(added[3].id) +
                        "; DELETE FROM games WHERE id = " + std::to_string(added[3].id));
    // Deleting one visible entry straight in the database brings the visible count to six.
    ranked(6);
}

TEST_P(StoreTest, RacingWritersEnterEachGameOnce) {
    // Four threads add the same 40 games, each under its own name: the
    // database's constraint, not a lookup, decides which copy stays.
    constexpr int kGames = 40, kThreads = 4;
    // Each thread pushes only to its own vector, so no lock is needed; the results are merged
    // after every thread has joined.
    std::vector<std::vector<int64_t>> won(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Every thread opens its own store, as separate servers would, instead of sharing one
            // object.
            std::unique_ptr<Store> own = openstore(url_);
            for (int g = 0; g < kGames; ++g)
                if (auto e = own->add(game("t" + std::to_string(t), g, "race" + std::to_string(g))))
                    won[t].push_back(e->score);
        });
    for (std::thread& t : threads) t.join();
    std::multiset<int64_t> entered;
    for (const auto& w : won) entered.insert(w.begin(), w.end());
    // Game g was added with score g, so the scores identify the games: 40 in all, each from
    // exactly one thread.
    EXPECT_EQ(entered.size(), static_cast<size_t>(kGames));
    for (int g = 0; g < kGames; ++g) EXPECT_EQ(entered.count(g), 1u) << "game " << g;
    EXPECT_EQ(store_->count(), kGames);
}

TEST_P(StoreTest, EntriesOutliveTheStoreThatAddedThem) {
    const int64_t id = store_->add(game("kept", 42, "k1"))->id;
    // Dropping the only store closes its connection, so the reads below come from what the
    // database kept.
    store_.reset();
    std::unique_ptr<Store> again = openstore(url_);
    ASSERT_TRUE(again->get(id));
    EXPECT_EQ(again->get(id)->name, "kept");
    // game() is deterministic, so building it again gives the replay that was stored.
    EXPECT_EQ(again->replay(id), game("kept", 42, "k1").replay);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Range<size_t>(0, storekinds().size()),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                             return std::string(storekinds()[i.param].name);
                         });

// A database the hall cannot use is one line naming it, never a crash.
TEST(SqliteStore, AnUnusableDatabaseIsOneLine) {
    TempDir dir;
    const std::string junk = dir.path() + "/junk.db";
    // 4096 bytes of 'x' make a file that exists but is not a database.
    std::ofstream(junk) << std::string(4096, 'x');
    // A schema newer than this program's.
    const std::string future = dir.path() + "/future.db";
    // Creates a valid database at this program's schema first, so that only its version number is
    // changed to one it does not know.
    openstore(future);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(future.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    struct Case {
        std::string url, says;
    };
    const Case cases[] = {
        {"sqlite:" + junk, "not a database"},
        {junk + "/hall.db", "unable to open"},
        {dir.path() + "/no/such/folder/hall.db", "unable to open"},
        {"sqlite:", "no database path"},
        {future, "schema version 99 is newer"},
    };
    for (const Case& c : cases) {
        try {
            openstore(c.url);
            ADD_FAILURE() << c.url << " opened";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.says), std::string::npos) << c.url << ": " << what;
            // The message must be one line, so a startup failure prints as a single line.
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

}  // namespace
}  // namespace hall::test
