// Forged and broken submissions, each with the answer it must get: no score
// enters that the server's own run of the game did not reach.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "games.h"
#include "hallonstore.h"
#include "hallproc.h"
#include "http.h"
#include "stores.h"

namespace hall::test {
namespace {

// The real game with each line (without its '\n') rewritten by edit.
std::string edited(const std::function<std::string(const std::string&)>& edit) {
    // Each line is handed to edit without its '\n'; edit supplies the line ending or returns "" to
    // drop the line.
    const std::string& text = realgame();
    std::string out;
    for (size_t at = 0; at < text.size();) {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos) eol = text.size();
        out += edit(text.substr(at, eol - at));
        at = eol + 1;
    }
    return out;
}

class ForgeryTest : public HallOnEachStore {};

TEST_P(ForgeryTest, EachForgeryGetsItsAnswer) {
    httplib::Client c = client(hall_->port());
    // Counts the move lines seen, so only the tenth is changed; the lambda captures it by
    // reference.
    int moves = 0;
    struct Row {
        const char* what;
        std::string name, body;
        int status;
        const char* says;
    };
    const Row rows[] = {
        {"one move changed", "Mallory", edited([&moves](const std::string& l) {
             // The ship's tenth position, moved 40 pixels.
             std::smatch m;
             // The first number is kept and the second is raised by 40, e.g. "12 move 100 200"
             // becomes "12 move 140 200".
             if (std::regex_match(l, m, std::regex("(\\d+) move (\\d+) (\\d+)")) && ++moves == 10)
                 return m[1].str() + " move " + std::to_string(std::stoi(m[2]) + 40) + " " +
                        m[3].str() + "\n";
             return l + "\n";
         }),
         422, "diverged at frame"},
        {"its end score edited", "Mallory", edited([](const std::string& l) {
             // Only the end line's score of 450 changes, so the run's 450 and the claimed 99450
             // differ and the error names the recorded value.
             return std::regex_replace(l, std::regex("^end (\\d+) (\\w+) score 450"),
                                       "end $1 $2 score 99450") +
                    "\n";
         }),
         422, "recorded 99450"},
        {"its check lines removed", "Mallory", edited([](const std::string& l) {
             // Dropping every check line leaves a file the hall refuses for lacking check lines
             // rather than trying to run it.
             return l.find(" check ") != std::string::npos ? "" : l + "\n";
         }),
         422, "check lines"},
        {"a claimed length of 10 million frames", "Mallory", edited([](const std::string& l) {
             // Only the claimed length changes; the answer shows the limit is applied to the claim
             // itself.
             return std::regex_replace(l, std::regex("^end 1708 "), "end 10000000 ") + "\n";
         }),
         422, "too long"},
        {"a future format version", "Mallory", edited([](const std::string& l) {
             // Only the header's format number changes, so the refusal is for the format alone.
             return (l == "vexaloid-replay 1" ? "vexaloid-replay 3" : l) + "\n";
         }),
         422, "format 3"},
        {"garbage", "Mallory", std::string("\x89PNG\r\n\x1a\n\x00\x01garbage", 17), 422,
         "malformed at line 1"},
        {"an empty body", "Mallory", "", 422, "empty"},
        {"the cut-short file", "Mallory", realgame().substr(0, realgame().size() / 2), 422,
         "malformed"},
        {"the real game", "Ana", realgame(), 201, ""},
        {"the same game with other comments and CRLF", "Ana2",
         "# my best ever\r\n" + edited([](const std::string& l) {
             // A comment line before each check line plus CRLF endings leave the canonical game
             // unchanged, so it is a duplicate of Ana's entry.
             return l.find(" check ") != std::string::npos ? "# checked\r\n" + l + "\r\n"
                                                           : l + "\r\n";
         }),
         409, "already"},
        {"a name of HTML", "<script>alert(1)</script>", realgame(), 400, "U+003C"},
        {"a name with a right-to-left override",
         "Ana\xe2\x80\xae"
         "evil",
         realgame(), 400, "U+202E"},
        {"a name with a right-to-left mark",
         "\xe2\x80\x8f"
         "Ana",
         realgame(), 400, "U+200F"},
        {"a name of 17 letters", "abcdefghijklmnopq", realgame(), 400, "longer than 16"},
        {"a name that is not UTF-8", "Ana\xff", realgame(), 400, "UTF-8"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // query() encodes the name for the URL, so bytes such as '<' and invalid UTF-8 reach the
        // hall as they are.
        const Answer a = request(c, "POST", "/api/games?name=" + query(r.name), r.body);
        EXPECT_EQ(a.status, r.status) << a.body;
        if (r.status >= 400) {
            // The error text is checked only on refusals; the real game's row says "".
            EXPECT_NE(a.j().value("error", "").find(r.says), std::string::npos) << a.body;
        }
    }
    // Only the real game is in the table, with the score its run reached.
    const json table = request(c, "GET", "/api/games").j();
    // After every row only Ana's game is listed, with the 450 its run reached.
    EXPECT_EQ(table["total"], 1);
    EXPECT_EQ(table["games"][0]["score"], 450);
}

// One instance per store kind, named after it, as in the API suite.
INSTANTIATE_TEST_SUITE_P(Stores, ForgeryTest, ::testing::Range<size_t>(0, storekinds().size()),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                             return std::string(storekinds()[i.param].name);
                         });

}  // namespace
}  // namespace hall::test
