// The table's JSON, written by hand for speed, reads back as the same entries
// whatever their text: every name the hall could hold, and bytes it never
// should.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "hall/entryjson.h"

namespace hall::test {
namespace {

using nlohmann::json;

Entry entry(int64_t id, std::string name, std::string seed = "") {
    Entry e;
    e.id = id;
    e.name = std::move(name);
    e.score = 1000 - id;
    e.wave = static_cast<int32_t>(id % 7);
    e.frames = 1708 + id;
    e.version = "0.4.0";
    e.created_ms = 1797126522000 + id;
    e.seed = std::move(seed);
    return e;
}

TEST(EntryJson, ReadsBackAsTheEntriesWithTheirRanks) {
    const std::vector<Entry> entries = {
        entry(3, "Ana B"),
        entry(4, "李小龍", "0123456789abcdef0123456789abcdef"),
        entry(5, "quote\" back\\slash"),
        entry(6, std::string("tab\tnul\x01", 8)),
        entry(7,
              "evil\xe2\x80\xae"
              "txt </script>"),
        entry(8, "cut \xe2\x80"),  // not UTF-8: shown as U+FFFD
        entry(9, ""),
    };
    const json j = json::parse(listingjson(entries, 20, 99));
    EXPECT_EQ(j["offset"], 20);
    EXPECT_EQ(j["total"], 99);
    ASSERT_EQ(j["games"].size(), entries.size());
    for (size_t i = 0; i < entries.size(); i++) {
        const Entry& e = entries[i];
        const json& g = j["games"][i];
        const std::string name = e.id == 8 ? "cut \xef\xbf\xbd" : e.name;
        EXPECT_EQ(g["name"], name) << i;
        EXPECT_EQ(g["id"], e.id);
        EXPECT_EQ(g["rank"], 21 + static_cast<int64_t>(i));
        EXPECT_EQ(g["score"], e.score);
        EXPECT_EQ(g["wave"], e.wave);
        EXPECT_EQ(g["frames"], e.frames);
        EXPECT_EQ(g["version"], "0.4.0");
        EXPECT_EQ(g["seed"], e.seed);
        EXPECT_EQ(g["date"], "2026-12-13T01:48:42Z");
    }
    // The bytes are those a JSON library writes for the same values.
    EXPECT_EQ(listingjson(entries, 20, 99), j.dump(-1, ' ', false, json::error_handler_t::replace));
}

TEST(EntryJson, AnEmptyPage) {
    EXPECT_EQ(listingjson({}, 0, 0), R"({"games":[],"offset":0,"total":0})");
}

}  // namespace
}  // namespace hall::test
