// Names: every script's letters in, everything that hides, marks up or
// reverses text out.
#include <gtest/gtest.h>

#include "hall/names.h"
#include "hall/page.h"

namespace hall::test {
namespace {

TEST(Names, TakenTrimmedOrRefused) {
    struct Case {
        const char* raw;
        const char* stored;  // nullptr: refused
        const char* why = "";
    };
    const Case cases[] = {
        {"Ana", "Ana"},
        {"  Ana B  ", "Ana B"},
        {"x", "x"},
        {"0123456789abcdef", "0123456789abcdef"},
        {"Zoë Øl-_.", "Zoë Øl-_."},
        {"李小龍", "李小龍"},
        {"Ωμέγα", "Ωμέγα"},
        {"שלום", "שלום"},
        {"مرحبا", "مرحبا"},
        {"ДЖ١٢٣", "ДЖ١٢٣"},
        {"", nullptr, "empty"},
        {"    ", nullptr, "empty"},
        {"0123456789abcdefg", nullptr, "longer than 16"},
        {"ééééééééééééééééé", nullptr, "longer than 16"},
        {"<b>bold</b>", nullptr, "U+003C"},
        {"a&amp;b", nullptr, "U+0026"},
        {"quote\"d", nullptr, "U+0022"},
        {"tab\tname", nullptr, "U+0009"},
        {"line\nbreak", nullptr, "U+000A"},
        {"nul\x01", nullptr, "U+0001"},
        {"evil\xe2\x80\xae"
         "txt",
         nullptr, "U+202E"},                            // right-to-left override
        {"mark\xe2\x80\x8f", nullptr, "U+200F"},        // right-to-left mark
        {"zero\xe2\x80\x8bwidth", nullptr, "U+200B"},   // zero-width space
        {"join\xe2\x80\x8d", nullptr, "U+200D"},        // zero-width joiner
        {"nb\xc2\xa0sp", nullptr, "U+00A0"},            // no-break space
        {"smile\xf0\x9f\x98\x80", nullptr, "U+1F600"},  // not a letter
        {"bad\xff", nullptr, "not valid UTF-8"},
        {"over\xc0\xaf", nullptr, "not valid UTF-8"},      // overlong '/'
        {"surr\xed\xa0\x80", nullptr, "not valid UTF-8"},  // a surrogate
        {"cut\xe6\x9d", nullptr, "not valid UTF-8"},
    };
    for (const Case& c : cases) {
        std::string why;
        const std::optional<std::string> got = cleanname(c.raw, why);
        if (c.stored) {
            EXPECT_EQ(got, std::optional<std::string>(c.stored)) << c.raw << ": " << why;
        } else {
            EXPECT_FALSE(got) << c.raw;
            EXPECT_NE(why.find(c.why), std::string::npos) << c.raw << ": " << why;
        }
    }
}

TEST(Page, EveryShownTextIsEscaped) {
    Entry e;
    e.id = 7;
    e.name = "<script>alert('x')</script>&\"";
    e.score = 450;
    e.created_ms = 1'765'000'000'000;
    const std::string page = tablepage({e}, 1, 0, 100);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;"),
              std::string::npos);
    EXPECT_NE(page.find("href=\"/api/games/7.vxr\""), std::string::npos);
    EXPECT_NE(page.find("<td>450</td>"), std::string::npos);
}

}  // namespace
}  // namespace hall::test
