// The duplicate key: one digest per game, whatever the file's dress.
#include <gtest/gtest.h>

#include <regex>

#include "games.h"
#include "hall/canon.h"

namespace hall::test {
namespace {

TEST(Canon, Sha256OfKnownTexts) {
    EXPECT_EQ(sha256hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The real game with its lines rewritten by edit (each line without its '\n').
std::string rewrite(const std::string& text,
                    const std::function<std::string(const std::string&)>& edit) {
    std::string out;
    size_t at = 0;
    // Each line goes to edit without its '\n', and edit chooses the line ending; a last line with
    // no newline is still passed on, since eol falls back to the text's end.
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos) eol = text.size();
        out += edit(text.substr(at, eol - at));
        at = eol + 1;
    }
    return out;
}

TEST(Canon, TheSameGameInAnyDressHasOneDigest) {
    const std::string& game = realgame();
    const Canon plain = canonical(game);
    // The real game ends at frame 1708 and carries 28 check lines; the digest is 64 hex
    // characters.
    EXPECT_EQ(plain.endframe, 1708);
    EXPECT_EQ(plain.checks, 28);
    EXPECT_EQ(plain.digest.size(), 64u);
    int n = 0;
    struct Case {
        const char* what;
        std::string text;
        bool same;
    };
    const Case cases[] = {
        {"CRLF line ends", rewrite(game, [](const std::string& l) { return l + "\r\n"; }), true},
        {"comments and blank lines",
         "# my best game\n\n" +
             rewrite(game,
                     [&n](const std::string& l) {
                         // n is shared across calls by reference, so every seventh line is
                         // followed by a note and a blank line.
                         return l + "\n" + (++n % 7 ? "" : "#note " + std::to_string(n) + "\n\n");
                     }),
         true},
        {"spaces and tabs between words",
         rewrite(game,
                 [](const std::string& l) {
                     // Each space becomes space, tab, space, and trailing spaces are added before
                     // the newline.
                     return std::regex_replace(l, std::regex(" "), " \t ") + "  \n";
                 }),
         true},
        {"another seed and version line",
         rewrite(game,
                 [](const std::string& l) {
                     // Changing the seed and version lines leaves the digest the same, so neither
                     // line goes into it.
                     if (l.rfind("seed ", 0) == 0) return std::string("seed 999\n");
                     if (l.rfind("version ", 0) == 0) return std::string("version 9.9\n");
                     return l + "\n";
                 }),
         true},
        {"a move changed",
         rewrite(game,
                 [done = false](const std::string& l) mutable {
                     // The mutable done flag limits the change to the first move line, which gets
                     // a digit appended.
                     if (!done && l.find(" move ") != std::string::npos)
                         return done = true, l + "1\n";
                     return l + "\n";
                 }),
         false},
        {"the generator's state changed",
         rewrite(game,
                 [](const std::string& l) {
                     return l.rfind("rng ", 0) == 0 ? "rng 0000000000000001\n" : l + "\n";
                 }),
         false},
    };
    for (const Case& c : cases) {
        const Canon got = canonical(c.text);
        // Checks that the digests match only where the game is the same; for those cases the
        // canonical text must match byte for byte too.
        EXPECT_EQ(got.digest == plain.digest, c.same) << c.what;
        if (c.same) {
            EXPECT_EQ(got.text, plain.text) << c.what;
        }
    }
}

}  // namespace
}  // namespace hall::test
