/*
 * Reads and writes the replay text format and computes the game-state hash that its check lines
 * carry. The member-pointer tables tie each named shell and player field to the Game, so one index
 * serves statehash, capturestart, applystart, starttext and the parser. Reader is a line-by-line
 * state machine: the header lines must come in a fixed order, from the magic line through the
 * stars to "input", and then body lines (input events, a check every kReplayCheckEvery frames, one
 * end line) until done. readreplay feeds it bounded lines from a streambuf and calls finish last,
 * so a cut-short text is refused.
 */
#include "shell/replay.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <streambuf>
#include <type_traits>

#include "platform/floattext.h"
#include "shell/game.h"
#include "shell/options.h"
#include "shell/replayrules.h"
#include "shell/shell.h"

namespace vx {

namespace {

// The members behind kReplayShellInts and kReplayShellFloats, in the same order.
constexpr std::array<int Game::*, kReplayShellInts.size()> kShellIntMembers = {
    &Game::titlescr,  &Game::getready, &Game::control,    &Game::wavedone, &Game::gameover,
    &Game::wavetype,  &Game::wavesize, &Game::spawndelay, &Game::spawntmr, &Game::spawnctr,
    &Game::madectr,   &Game::killctr,  &Game::escapectr,  &Game::seqtmr,   &Game::skipbanner,
    &Game::musicstep, &Game::sfxstep};
// Index i here and kReplayShellFloats[i] name the same field; ReplayStart::shellfloats[i] also
// uses that index, so a field moved in one list must move in the other.
constexpr std::array<float Game::*, kReplayShellFloats.size()> kShellFloatMembers = {
    &Game::fadealpha, &Game::musicvol, &Game::sfxvol};

// The player's fields in the order of its visit.
constexpr std::array<const char*, 10> kPlayerNames = {
    "x", "y", "frame", "shotctr", "hyperctr", "dead", "score", "hscore", "wave", "newhs"};
// Paired by index with kPlayerNames; startkey, starttext and the player-line parser walk both
// arrays together, while statehash uses the player's own visit instead.
constexpr std::array<int player_tag::*, 10> kPlayerMembers = {
    &player_tag::x,        &player_tag::y,    &player_tag::frame, &player_tag::shotctr,
    &player_tag::hyperctr, &player_tag::dead, &player_tag::score, &player_tag::hscore,
    &player_tag::wave,     &player_tag::newhs};

// A running 64-bit hash: each byte is xored into h and h is then multiplied, so the same values
// fed in a different order give a different result.
struct Fnv {
    uint64_t h = 0xcbf29ce484222325ull;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
    }
    // The terminating NUL is hashed too, so "ab" then "c" differs from "a" then "bc"; this keeps
    // adjacent names and values from running together.
    void text(const char* s) { bytes(s, std::strlen(s) + 1); }
    // The value's in-memory bytes are hashed, so the result depends on the machine's byte order.
    void i64(int64_t v) { bytes(&v, sizeof v); }
    // The raw bit pattern is hashed rather than the value, so -0.0f and 0.0f give different hashes
    // even though they compare equal.
    void f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        bytes(&bits, sizeof bits);
    }
};

// The list's name and entry count go in before the entries. Each visited field adds its name, then
// its value: floating-point values as their float bits and everything else widened to int64.
template <class T>
void hashlist(Fnv& f, const EntityList<T>& list) {
    f.text(list.name());
    f.i64(static_cast<int64_t>(list.size()));
    list.each([&f](const T& e) {
        e.visit([&f](const char* name, auto v) {
            f.text(name);
            if constexpr (std::is_floating_point_v<decltype(v)>)
                f.f32(static_cast<float>(v));
            else
                f.i64(static_cast<int64_t>(v));
        });
    });
}

// The whole view must be one number. from_chars takes a leading '-' but not '+' or spaces, so
// "12x" and " 12" fail. A value out of int's range gives an error code and also fails.
bool parseint(std::string_view s, int& out) {
    if (s.empty()) return false;
    auto res = std::from_chars(s.data(), s.data() + s.size(), out);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// This is the same whole-view rule for unsigned types, so "-1" fails. The type sets the range: the
// format-1 seed parses into a uint32_t.
template <class U>
bool parseunsigned(std::string_view s, U& out) {
    if (s.empty()) return false;
    auto res = std::from_chars(s.data(), s.data() + s.size(), out);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// Exactly 16 hex digits are required, so "ff" is refused even though it is valid hex. Both letter
// cases are accepted, but an "0x" prefix is not.
bool parsehex(std::string_view s, uint64_t& out) {
    if (s.size() != 16) return false;
    auto res = std::from_chars(s.data(), s.data() + s.size(), out, 16);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// A finite float as floattext writes it (no hex, no infinities, no NaN).
bool parsefloat(std::string_view s, float& out) {
    // The character filter rejects "inf", "nan" and hex forms before strtof sees them. The
    // 32-character limit leaves room in the 40-byte buffer for the NUL. isfinite then refuses
    // overflow such as "1e99".
    if (s.empty() || s.size() > 32) return false;
    for (char c : s)
        if (!std::strchr("0123456789+-.e", c)) return false;
    char text[40];
    std::memcpy(text, s.data(), s.size());
    text[s.size()] = '\0';
    char* end = nullptr;
    out = std::strtof(text, &end);
    return end == text + s.size() && std::isfinite(out);
}

// A line's words, without copying them; the longest line the format has is
// the shell's, with 21.
constexpr size_t kMaxWords = 24;
// The views point into the caller's line and are valid only while it lives. toomany marks a line
// that had more than kMaxWords words.
struct Words {
    std::array<std::string_view, kMaxWords> w;
    size_t n = 0;
    bool toomany = false;
    std::span<const std::string_view> all() const { return {w.data(), n}; }
};

// Splits on spaces, tabs, \v, \f and \r; for example "a  b\r" gives "a" and "b". The newline is
// not in the set because readreplay has already cut the text at each '\n'.
Words splitwords(std::string_view line) {
    Words out;
    constexpr std::string_view kSpace = " \t\v\f\r";
    size_t at = line.find_first_not_of(kSpace);
    while (at != std::string_view::npos) {
        // The last word has no space after it, so find_first_of returns npos; min turns that into
        // the line's end.
        const size_t end = std::min(line.find_first_of(kSpace, at), line.size());
        if (out.n == kMaxWords) {
            out.toomany = true;
            break;
        }
        out.w[out.n++] = line.substr(at, end - at);
        at = line.find_first_not_of(kSpace, end);
    }
    return out;
}

std::string str(std::string_view s) {
    return std::string(s);
}

// "name=value" words in a fixed order after the line's tag.
template <size_t N, class Parse>
bool namedvalues(const Words& w, const std::array<const char*, N>& names, Parse parse,
                 std::string& error) {
    // w.w[0] is the tag and is not counted as a value. A shell line short of values fails here,
    // and " or more" is added when splitting stopped at kMaxWords.
    if (w.n != 1 + N) {
        error = str(w.w[0]) + " needs " + std::to_string(N) + " values, found " +
                std::to_string(w.n - 1) + (w.toomany ? " or more" : "");
        return false;
    }
    for (size_t i = 0; i < N; ++i) {
        const std::string_view word = w.w[1 + i];
        const std::string want = std::string(names[i]) + "=";
        // substr clamps at the word's end, so a word shorter than "name=" simply does not match.
        if (word.substr(0, want.size()) != want) {
            error = "expected " + want + "VALUE, found '" + str(word) + "'";
            return false;
        }
        // The parser gets the position i, so the caller's lambda chooses where the value goes.
        if (!parse(i, word.substr(want.size()))) {
            error = "bad value in '" + str(word) + "'";
            return false;
        }
    }
    return true;
}

// Reads the lines of a replay one at a time.
class Reader {
  public:
    // False, with the error, at the first bad line.
    bool line(std::string_view raw);
    // False when the text ended before the replay did.
    bool finish();

    // Filled in as lines are accepted; it is complete only once finish has returned true.
    Replay replay;
    ReplayError error;

  private:
    // Records the current line number and always returns false, so callers can write "return
    // fail(...)".
    bool fail(std::string message) {
        error = ReplayError{lineno_, std::move(message)};
        return false;
    }
    bool header(const Words& w);
    bool body(const Words& w);
    // A check's or the end's frame: in order, within the longest game, and at
    // most 60 frames after the check before it.
    bool checkframe(std::string_view word, ReplayCheck& c, bool end);
    bool checkfields(const Words& w, size_t at, ReplayCheck& c);

    // The header's lines in order; "star" repeats until "input".
    enum Part { magic, version, seed, rate, rng, pointer, shell, player, stars, input, done };
    // Advances one step for each accepted header line; once it reaches input, line() sends the
    // rest to body.
    Part part_ = magic;
    // Counts every line, including blank and comment lines, so error numbers match the text.
    int lineno_ = 0;
    // Input frames must not go back past this value, and check frames must not come before it.
    int lastframe_ = 0;    // of the last input or check line
    int lastcheck_ = 0;    // the frame of the last check (the start's is 0)
    int frameevents_ = 0;  // input lines on lastframe_ so far
};

// Order of checks: one trailing \r is dropped for CRLF text, then length and NUL bytes are
// checked, and only then are comments and blank lines skipped. Because of this order, a blank or
// '#' line after the end line is still accepted, and only a line with words fails there.
bool Reader::line(std::string_view raw) {
    ++lineno_;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.size() > kReplayMaxLine) return fail("line too long");
    if (raw.find('\0') != std::string_view::npos) return fail("NUL byte in the line");
    if (raw.empty() || raw[0] == '#') return true;
    const Words w = splitwords(raw);
    if (w.n == 0) return true;
    if (part_ == done) return fail("text after the end line");
    return part_ == input ? body(w) : header(w);
}

// Each case accepts exactly one kind of line and moves part_ on. A line that arrives out of order
// fails with "expected the ... line", naming the line that was wanted.
bool Reader::header(const Words& w) {
    ReplayStart& s = replay.start;
    const std::string_view tag = w.w[0];
    std::string message;
    // The word count includes the tag, so expect("pointer", 3) wants "pointer X Y". On failure it
    // only sets message, and the caller passes that to fail.
    auto expect = [&](const char* want, size_t words) {
        if (tag != want) {
            message = std::string("expected the ") + want + " line, found '" + str(tag) + "'";
            return false;
        }
        if (w.n != words) {
            message = std::string(want) + " needs " + std::to_string(words - 1) +
                      (words == 2 ? " value" : " values");
            return false;
        }
        return true;
    };
    switch (part_) {
        case magic:
            if (tag != "vexaloid-replay") return fail("not a replay (no vexaloid-replay line)");
            // Comparing with to_string refuses spellings that from_chars accepts but the writer
            // never produces; for example, "02" parses to 2 but is not "2".
            if (w.n != 2 || !parseint(w.w[1], s.format) || s.format < kReplayOldestFormat ||
                s.format > kReplayFormat || w.w[1] != std::to_string(s.format))
                return fail("replay format " + (w.n > 1 ? str(w.w[1]) : std::string("?")) +
                            " is not format " + std::to_string(kReplayOldestFormat) + " to " +
                            std::to_string(kReplayFormat) + ", those this build reads");
            part_ = version;
            return true;
        case version:
            if (!expect("version", 2)) return fail(message);
            // The version word is kept to 32 characters from a fixed set before it is copied into
            // s.version and put into later messages.
            if (w.w[1].size() > 32 ||
                w.w[1].find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"
                                         "ABCDEFGHIJKLMNOPQRSTUVWXYZ.+-_~") != std::string::npos)
                return fail("bad version '" + str(w.w[1]) + "'");
            s.version = w.w[1];
            if (!reproducesversion(s.version))
                return fail("recorded by version " + s.version +
                            ", whose games this build does not reproduce (it plays those of " +
                            reproducedversions() + ")");
            part_ = seed;
            return true;
        case seed:
            if (!expect("seed", 2)) return fail(message);
            // Format 1 holds a 32-bit seed and has no rate line, so part_ goes straight to rng and
            // s.rate keeps the value ReplayStart gives it.
            if (s.format == 1) {
                uint32_t seed32 = 0;
                if (!parseunsigned(w.w[1], seed32)) return fail("bad seed '" + str(w.w[1]) + "'");
                s.seed = seed32;
                part_ = rng;
            } else {
                if (!parseunsigned(w.w[1], s.seed)) return fail("bad seed '" + str(w.w[1]) + "'");
                part_ = rate;
            }
            return true;
        case rate:
            if (!expect("rate", 2)) return fail(message);
            if (!parseint(w.w[1], s.rate) || s.rate < 1 || s.rate > kReplayMaxRate)
                return fail("bad rate '" + str(w.w[1]) + "' (want frames a second, 1 to " +
                            std::to_string(kReplayMaxRate) + ")");
            part_ = rng;
            return true;
        case rng:
            if (!expect("rng", 2)) return fail(message);
            if (!parsehex(w.w[1], s.rng))
                return fail("bad generator state '" + str(w.w[1]) + "' (want 16 hex digits)");
            part_ = pointer;
            return true;
        case pointer:
            if (!expect("pointer", 3)) return fail(message);
            if (!parseint(w.w[1], s.pointerx) || !parseint(w.w[2], s.pointery))
                return fail("bad pointer position (want two whole numbers X Y)");
            // The check functions return an empty string for an accepted start, or otherwise the
            // reason it is refused.
            if (message = checkpointer(s); !message.empty()) return fail(message);
            part_ = shell;
            return true;
        case shell: {
            if (tag != "shell") return fail("expected the shell line, found '" + str(tag) + "'");
            // Ints come first and floats after, so index i below kReplayShellInts.size() goes to
            // shellints[i] and the rest go to shellfloats[i - 17]. With the 17 ints and 3 floats
            // listed above, index 18 lands in shellfloats[1], and the line has 21 words with its
            // tag.
            std::array<const char*, kReplayShellInts.size() + kReplayShellFloats.size()> names{};
            std::copy(kReplayShellInts.begin(), kReplayShellInts.end(), names.begin());
            std::copy(kReplayShellFloats.begin(), kReplayShellFloats.end(),
                      names.begin() + kReplayShellInts.size());
            auto value = [&s](size_t i, std::string_view v) {
                if (i < kReplayShellInts.size()) return parseint(v, s.shellints[i]);
                return parsefloat(v, s.shellfloats[i - kReplayShellInts.size()]);
            };
            if (!namedvalues(w, names, value, message)) return fail(message);
            if (message = checkshell(s); !message.empty()) return fail(message);
            part_ = player;
            return true;
        }
        case player: {
            if (tag != "player") return fail("expected the player line, found '" + str(tag) + "'");
            auto value = [&s](size_t i, std::string_view v) {
                // Each value is written straight into the player field that its index names.
                return parseint(v, s.player.*kPlayerMembers[i]);
            };
            if (!namedvalues(w, kPlayerNames, value, message)) return fail(message);
            if (message = checkplayer(s); !message.empty()) return fail(message);
            part_ = stars;
            return true;
        }
        case stars: {
            // Star lines may come in any number up to kStars, and each extra one fails as it
            // arrives. Too few are caught only here, when "input" arrives.
            if (tag == "input") {
                if (w.n != 1) return fail("extra words after input");
                if (s.stars.size() != static_cast<size_t>(kStars))
                    return fail(std::to_string(s.stars.size()) + " stars: a game has " +
                                std::to_string(kStars));
                part_ = input;
                return true;
            }
            if (tag != "star")
                return fail("expected a star or the input line, found '" + str(tag) + "'");
            if (s.stars.size() >= static_cast<size_t>(kStars))
                return fail("more than " + std::to_string(kStars) + " stars");
            starfield_tag star;
            if (w.n != 4 || !parseint(w.w[1], star.x) || !parseint(w.w[2], star.y) ||
                !parseint(w.w[3], star.size))
                return fail("star needs three whole numbers X Y SIZE");
            if (message = checkstar(star); !message.empty()) return fail(message);
            s.stars.push_back(star);
            return true;
        }
        // Never reached from line(), because input and done are handled before header is called.
        default:
            return fail("unexpected line");
    }
}

// c.line keeps the line number for later reports. A check must come strictly after the last check,
// while the end may share that check's frame. Either one may be at most kReplayCheckEvery frames
// after it: with the last check at L, frame L+kReplayCheckEvery is accepted and the frame after it
// is refused.
bool Reader::checkframe(std::string_view word, ReplayCheck& c, bool end) {
    const char* what = end ? "end" : "check";
    c.line = lineno_;
    if (!parseint(word, c.frame) || c.frame < 1)
        return fail(std::string(what) + " needs a frame number, found '" + str(word) + "'");
    if (c.frame > kReplayMaxFrames)
        return fail(std::string(what) + " at frame " + std::to_string(c.frame) +
                    " is past the longest game a replay may hold (" +
                    std::to_string(kReplayMaxFrames) + " frames, six hours)");
    // A game that ends at a check's frame has both lines.
    if (end ? c.frame < lastcheck_ : c.frame <= lastcheck_)
        return fail(std::string(what) + " frame " + str(word) + " is before the previous line's");
    if (c.frame - lastcheck_ > kReplayCheckEvery)
        return fail("no check line from frame " + std::to_string(lastcheck_) + " to frame " +
                    std::to_string(c.frame) + " (the game writes one every " +
                    std::to_string(kReplayCheckEvery) + " frames)");
    return true;
}

// at is the index of the hash word, and exactly five words must start there. For "120 check HASH
// score 50 wave 2" and for "end FRAME HASH score S wave W", at is 2 and the line has seven words.
bool Reader::checkfields(const Words& w, size_t at, ReplayCheck& c) {
    return w.n == at + 5 && parsehex(w.w[at], c.hash) && w.w[at + 1] == "score" &&
           parseint(w.w[at + 2], c.score) && w.w[at + 3] == "wave" && parseint(w.w[at + 4], c.wave);
}

bool Reader::body(const Words& w) {
    std::vector<ReplayCheck>& checks = replay.checks;
    if (w.w[0] == "end") {
        ReplayCheck c;
        if (w.n < 2) return fail("end needs a frame number");
        if (!checkframe(w.w[1], c, true)) return false;
        // The input that ended the game may carry the frame after the end's.
        if (c.frame < lastframe_ - 1)
            return fail("end frame " + str(w.w[1]) + " is before the previous line's");
        if (!checkfields(w, 2, c)) return fail("end needs FRAME HASH score S wave W");
        checks.push_back(c);
        part_ = done;
        return true;
    }
    // A check line begins with its frame, so the keyword is the second word.
    if (w.n >= 2 && w.w[1] == "check") {
        ReplayCheck c;
        if (!checkframe(w.w[0], c, false)) return false;
        if (c.frame < lastframe_)
            return fail("frame " + str(w.w[0]) + " is before the previous line's");
        if (!checkfields(w, 2, c)) return fail("check needs HASH score S wave W");
        // The per-frame input count starts again at a check line.
        lastframe_ = lastcheck_ = c.frame;
        frameevents_ = 0;
        checks.push_back(c);
        return true;
    }
    Event e;
    std::string message;
    // parseevent receives lastframe_; the frame it produces is then bounded here.
    if (!parseevent(w.all(), lastframe_, e, message)) return fail(message);
    // Input comes before the check of its frame, or just after the check of
    // the frame before; the end's input may follow it by one.
    if (e.frame > lastcheck_ + kReplayCheckEvery + 1)
        return fail("input for frame " + std::to_string(e.frame) +
                    " with no check line since frame " + std::to_string(lastcheck_) +
                    " (the game writes one every " + std::to_string(kReplayCheckEvery) +
                    " frames)");
    // A new frame starts its count at 1, and each further line on the same frame adds one.
    frameevents_ = e.frame == lastframe_ ? frameevents_ + 1 : 1;
    if (frameevents_ > kReplayMaxFrameEvents)
        return fail("more than " + std::to_string(kReplayMaxFrameEvents) +
                    " input lines for frame " + std::to_string(e.frame));
    if (replay.events.size() >= static_cast<size_t>(kReplayMaxEvents))
        return fail("more than " + std::to_string(kReplayMaxEvents) + " input lines");
    lastframe_ = e.frame;
    replay.events.push_back(e);
    return true;
}

// The line number is advanced so that the error points just past the text's last line. The two
// messages separate a body that was cut short from an unfinished header.
bool Reader::finish() {
    if (part_ == done) return true;
    ++lineno_;
    return fail(part_ == input ? "the replay has no end line (cut short?)"
                               : "the replay's header is incomplete");
}

// A read-only stream over text that stays where it is.
class ViewBuf : public std::streambuf {
  public:
    // setg takes char*, but the buffer only reads through these pointers. The text must outlive
    // any stream built on it.
    explicit ViewBuf(std::string_view text) {
        char* p = const_cast<char*>(text.data());
        setg(p, p, p + text.size());
    }
};
}  // namespace

// Every value goes in after its name: the shell fields in table order, the player through its
// visit, then the generator state, the given pointer position, the screen name and each entity
// list in eachlist's order. The recorder puts the result into its check and end lines, and a
// change in any field or in that order changes the hash.
uint64_t statehash(const Game& g, int pointerx, int pointery) {
    Fnv f;
    for (size_t i = 0; i < kShellIntMembers.size(); ++i) {
        f.text(kReplayShellInts[i]);
        f.i64(g.*kShellIntMembers[i]);
    }
    for (size_t i = 0; i < kShellFloatMembers.size(); ++i) {
        f.text(kReplayShellFloats[i]);
        f.f32(g.*kShellFloatMembers[i]);
    }
    g.player.visit([&f](const char* name, int v) {
        f.text(name);
        f.i64(v);
    });
    f.text("rng");
    // The cast keeps all 64 bits of the generator state.
    f.i64(static_cast<int64_t>(g.rng.state()));
    f.text("pointer");
    f.i64(pointerx);
    f.i64(pointery);
    f.text("screen");
    f.text(g.screen);
    eachlist(g, [&f](const auto& list) { hashlist(f, list); });
    return f.h;
}

namespace {

// "name:i" or "name:f" for each field an entity's visit gives.
template <class T>
std::string fieldlayout(const T& e) {
    // For example, an entity visiting an int x and a float vx gives " x:i vx:f".
    std::string t;
    e.visit([&t](const char* name, auto v) {
        t += std::string(" ") + name + (std::is_floating_point_v<decltype(v)> ? ":f" : ":i");
    });
    return t;
}

}  // namespace

// Lists, as text, the same groups and field order that statehash reads, one line for each group.
std::string statelayout(const Game& g) {
    std::string t = "shell";
    for (const char* name : kReplayShellInts) t += std::string(" ") + name + ":i";
    for (const char* name : kReplayShellFloats) t += std::string(" ") + name + ":f";
    t += "\nplayer" + fieldlayout(g.player);
    t += "\nrng pointer screen";
    eachlist(g, [&t](const auto& list) {
        using T = typename std::remove_cvref_t<decltype(list)>::value_type;
        // A default-constructed entity supplies the field names and types even when the list is
        // empty.
        t += std::string("\n") + list.name() + fieldlayout(T{});
    });
    return t + "\n";
}

// The format, version, seed and rate are left out, so two replays that start from the same state
// get the same key, even if their seed lines differ.
uint64_t startkey(const ReplayStart& s) {
    Fnv f;
    f.text("rng");
    f.i64(static_cast<int64_t>(s.rng));
    f.text("pointer");
    f.i64(s.pointerx);
    f.i64(s.pointery);
    for (size_t i = 0; i < s.shellints.size(); ++i) {
        f.text(kReplayShellInts[i]);
        f.i64(s.shellints[i]);
    }
    for (size_t i = 0; i < s.shellfloats.size(); ++i) {
        f.text(kReplayShellFloats[i]);
        // -0 reads as a value equal to 0: one start, whichever was written.
        f.f32(s.shellfloats[i] == 0.0f ? 0.0f : s.shellfloats[i]);
    }
    for (size_t i = 0; i < kPlayerMembers.size(); ++i) {
        f.text(kPlayerNames[i]);
        f.i64(s.player.*kPlayerMembers[i]);
    }
    f.text("stars");
    f.i64(static_cast<int64_t>(s.stars.size()));
    for (const starfield_tag& star : s.stars) {
        f.i64(star.x);
        f.i64(star.y);
        f.i64(star.size);
    }
    return f.h;
}

// Unlike parsehex, this accepts 1 to 16 digits, so "ff" gives 255. An empty view fails as well.
std::optional<uint64_t> parserngtext(std::string_view hex) {
    uint64_t rng = 0;
    auto res = std::from_chars(hex.data(), hex.data() + hex.size(), rng, 16);
    if (hex.empty() || hex.size() > 16 || res.ec != std::errc() ||
        res.ptr != hex.data() + hex.size())
        return std::nullopt;
    return rng;
}

// Copies the state as it is now. The recorder calls this after seeding the generator, so the
// header's rng is the state the game goes on to draw from.
ReplayStart capturestart(const Game& g, uint64_t seed) {
    ReplayStart s;
    s.version = gameversion();
    s.seed = seed;
    // The frame timer paces the pictures; without one the display's 60 does.
    s.rate = g.timerhz != 0 ? g.timerhz : 60;
    s.rng = g.rng.state();
    s.pointerx = g.pf.mousex();
    s.pointery = g.pf.mousey();
    for (size_t i = 0; i < kShellIntMembers.size(); ++i) s.shellints[i] = g.*kShellIntMembers[i];
    for (size_t i = 0; i < kShellFloatMembers.size(); ++i)
        s.shellfloats[i] = g.*kShellFloatMembers[i];
    s.player = g.player;
    // Stars keep the list's order, which the header and startkey both keep in turn.
    g.starlist.each([&s](const starfield_tag& star) { s.stars.push_back(star); });
    return s;
}

// Generator, pointer, fields and player are restored first. Then the playfield is cleared so that
// no earlier entity remains, and the stars are rebuilt. The screen name comes last because
// screenname reads the fields set just above.
void applystart(Game& g, const ReplayStart& s) {
    g.rng.seed(s.rng);
    g.pf.movemouse(s.pointerx, s.pointery);
    for (size_t i = 0; i < kShellIntMembers.size(); ++i) g.*kShellIntMembers[i] = s.shellints[i];
    for (size_t i = 0; i < kShellFloatMembers.size(); ++i)
        g.*kShellFloatMembers[i] = s.shellfloats[i];
    g.player = s.player;
    clearplayfield(g);
    g.starlist.clear();
    for (const starfield_tag& star : s.stars) g.starlist.add() = star;
    g.screen = screenname(g);
}

// Writes the lines in the order Reader::header expects. The rate line is written only from format
// 2 on, matching the reader's skip for format 1, and floats go through floattext, whose output
// parsefloat reads back.
std::string starttext(const ReplayStart& s) {
    std::string t = "vexaloid-replay " + std::to_string(s.format) + "\n";
    t += "version " + s.version + "\n";
    t += "seed " + std::to_string(s.seed) + "\n";
    if (s.format >= 2) t += "rate " + std::to_string(s.rate) + "\n";
    char hex[24];
    // Zero-padded to the 16 digits that parsehex demands.
    std::snprintf(hex, sizeof hex, "%016" PRIx64, s.rng);
    t += std::string("rng ") + hex + "\n";
    t += "pointer " + std::to_string(s.pointerx) + " " + std::to_string(s.pointery) + "\n";
    t += "shell";
    for (size_t i = 0; i < s.shellints.size(); ++i)
        t += std::string(" ") + kReplayShellInts[i] + "=" + std::to_string(s.shellints[i]);
    for (size_t i = 0; i < s.shellfloats.size(); ++i)
        t += std::string(" ") + kReplayShellFloats[i] + "=" + floattext(s.shellfloats[i]);
    t += "\nplayer";
    for (size_t i = 0; i < kPlayerMembers.size(); ++i)
        t += std::string(" ") + kPlayerNames[i] + "=" + std::to_string(s.player.*kPlayerMembers[i]);
    t += "\n";
    for (const starfield_tag& star : s.stars)
        t += "star " + std::to_string(star.x) + " " + std::to_string(star.y) + " " +
             std::to_string(star.size) + "\n";
    t += "input\n";
    return t;
}

// Returns the line's length, or -1 when snprintf fails or the text was cut to fit size.
// Recorder::append ignores a negative size, so a line that does not fit is left out.
int formatcheck(const ReplayCheck& c, bool end, char* buf, size_t size) {
    int n = end ? std::snprintf(buf, size, "end %d %016" PRIx64 " score %d wave %d\n", c.frame,
                                c.hash, c.score, c.wave)
                : std::snprintf(buf, size, "%d check %016" PRIx64 " score %d wave %d\n", c.frame,
                                c.hash, c.score, c.wave);
    return n >= 0 && static_cast<size_t>(n) < size ? n : -1;
}

// Bytes are taken straight from the streambuf. At most kRoom characters are gathered, so a line of
// kReplayMaxLine characters plus \r fits, while any longer line reaches line() too long and stops
// the read without the rest being consumed.
std::optional<Replay> readreplay(std::istream& in, ReplayError& error) {
    Reader reader;
    std::string line;
    // Room for the longest line the reader takes, its \r and one byte more,
    // which is enough to know a line is too long without reading the rest.
    constexpr size_t kRoom = kReplayMaxLine + 2;
    line.reserve(kRoom);
    std::streambuf* buf = in.rdbuf();
    // With no buffer no line is read, and finish reports the header as incomplete.
    bool more = buf != nullptr;
    while (more) {
        line.clear();
        int c = 0;
        while ((c = buf->sbumpc()) != std::char_traits<char>::eof() && c != '\n' &&
               line.size() < kRoom)
            line.push_back(static_cast<char>(c));
        // A last line with no newline is still read, while the empty piece after a final newline
        // is skipped.
        more = c != std::char_traits<char>::eof();
        if (!more && line.empty()) break;
        if (!reader.line(line)) {
            error = reader.error;
            return std::nullopt;
        }
    }
    if (!reader.finish()) {
        error = reader.error;
        return std::nullopt;
    }
    return std::move(reader.replay);
}

// The view only needs to stay alive until this call returns.
std::optional<Replay> readreplay(std::string_view text, ReplayError& error) {
    ViewBuf buf(text);
    std::istream in(&buf);
    return readreplay(in, error);
}

}  // namespace vx
