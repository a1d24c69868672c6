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
        {"한글 이름", "한글 이름"},                     // Hangul syllables
        {"가", "가"},                               // Hangul jamo that show
        {"नमस्ते", "नमस्ते"},                               // Devanagari, its virama a mark
        {"க்ஷ", "க்ஷ"},                                   // Tamil
        {"ก่อน", "ก่อน"},                                 // Thai, a tone mark
        {"ស្រី", "ស្រី"},                                   // Khmer, its coeng
        {"e\xcc\x81", "e\xcc\x81"},                     // e and its accent apart
        {"\xcc\x81x", nullptr, "after a letter"},       // a mark alone
        {"- \xe0\xa5\x8d", nullptr, "after a letter"},  // after a space
        {"a\xcc\x81\xcc\x82\xcc\x83\xcc\x84", nullptr, "at most 3"},  // piled up
        {"ሰላም ትግራይ", "ሰላም ትግራይ"},                                     // Ethiopic
        {"ꦗꦮ", "ꦗꦮ"},                                                 // Javanese
        {"ㄅㄆ かな カナ", "ㄅㄆ かな カナ"},                         // Bopomofo, kana
        {"ﾊﾝｶｸ", "ﾊﾝｶｸ"},                                             // halfwidth katakana
        {"ꓮꓯ ᏣᎳᎩ", "ꓮꓯ ᏣᎳᎩ"},                                         // Lisu, Cherokee
        // Names of nothing: fillers and blanks that show as an empty cell.
        {"\xe3\x85\xa4\xe3\x85\xa4\xe3\x85\xa4", nullptr, "U+3164"},  // Hangul filler
        {"a\xef\xbe\xa0", nullptr, "U+FFA0"},                         // halfwidth Hangul filler
        {"\xe1\x85\x9f", nullptr, "U+115F"},                          // choseong filler
        {"b\xe1\x85\xa0", nullptr, "U+1160"},                         // jungseong filler
        {"\xe2\xa0\x80", nullptr, "U+2800"},                          // braille blank
        {"soft\xc2\xadhy", nullptr, "U+00AD"},                        // soft hyphen
        {"x\xef\xb8\x8f", nullptr, "U+FE0F"},                         // variation selector
        {"x\xf3\xa0\x80\x81", nullptr, "U+E0001"},                    // a tag
        {"x\xe1\xa0\x8e", nullptr, "U+180E"},                         // Mongolian vowel separator
        {"x\xef\xbb\xbf", nullptr, "U+FEFF"},                         // byte order mark
        {"x\xe3\x80\x80y", nullptr, "U+3000"},                        // ideographic space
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
