/*
 * Converts input-script lines to Event values and back. parsescript cuts the text into lines,
 * drops everything after '#', splits what is left into words and passes them to parseevent, with
 * the previous event's frame as the minimum so that frames never go back. formatevent and
 * eventline write the same lines in reverse, and parsekey and keyname share one name table so that
 * names round-trip.
 */
#include "shell/script.h"

#include <charconv>
#include <cstdio>
#include <sstream>

namespace vx {

namespace {

// The whole word must be a number. from_chars accepts a leading minus but no '+' or spaces, and
// fails on values outside int's range.
bool parseint(std::string_view s, int& out) {
    if (s.empty()) return false;
    auto res = std::from_chars(s.data(), s.data() + s.size(), out);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// A key missing from this table formats as "?", which parsekey then refuses.
const struct {
    const char* name;
    Key key;
} kKeys[] = {{"left", Key::mouseleft}, {"right", Key::mouseright},
             {"space", Key::space},    {"escape", Key::escape},
             {"f1", Key::f1},          {"f2", Key::f2},
             {"f3", Key::f3}};

bool parsekey(std::string_view s, Key& k) {
    for (const auto& e : kKeys)
        if (s == e.name) return k = e.key, true;
    return false;
}

const char* keyname(Key k) {
    for (const auto& e : kKeys)
        if (e.key == k) return e.name;
    return "?";
}

}  // namespace

// w must hold at least one word, because w[0] is read before any size check; parsescript never
// passes an empty line.
bool parseevent(std::span<const std::string_view> w, int minframe, Event& e, std::string& error) {
    auto fail = [&](const std::string& msg) {
        error = msg;
        return false;
    };
    if (!parseint(w[0], e.frame) || e.frame < 1)
        return fail("bad frame number '" + std::string(w[0]) + "'");
    // An equal frame passes, so several events may share one frame.
    if (e.frame < minframe)
        return fail("frame " + std::string(w[0]) + " is before the previous line's");
    if (w.size() < 2) return fail("missing event");
    const std::string ev(w[1]);
    // want is the word count the event takes. Words after suspend, resume or quit fail at the
    // final check, as in "5 quit now".
    size_t want = 2;
    if (ev == "move") {
        e.kind = Event::move;
        want = 4;
        if (w.size() != 4 || !parseint(w[2], e.x) || !parseint(w[3], e.y))
            return fail("move needs two whole numbers X Y");
    } else if (ev == "press" || ev == "release" || ev == "tap") {
        e.kind = ev == "press" ? Event::press : ev == "release" ? Event::release : Event::tap;
        want = 3;
        if (w.size() != 3 || !parsekey(w[2], e.key))
            return fail(ev + " needs a key: left, right, space, escape, f1, f2 or f3");
    } else if (ev == "suspend") {
        e.kind = Event::suspend;
    } else if (ev == "resume") {
        e.kind = Event::resume;
    } else if (ev == "quit") {
        e.kind = Event::quit;
    } else {
        return fail("unknown event '" + ev + "'");
    }
    if (w.size() != want) return fail("extra words after " + ev);
    return true;
}

std::vector<Event> parsescript(const std::string& text, std::optional<ScriptError>& error) {
    std::vector<Event> events;
    std::istringstream in(text);
    std::string raw, message;
    int lineno = 0, lastframe = 0;
    while (std::getline(in, raw)) {
        ++lineno;
        // A line holding only a comment ends up empty and is skipped, but it still counts toward
        // lineno, so errors give the line number in the file.
        if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream words(raw);
        std::vector<std::string> held;
        for (std::string s; words >> s;) held.push_back(s);
        if (held.empty()) continue;
        // These views point into held, which lives until the end of this pass of the loop.
        const std::vector<std::string_view> w(held.begin(), held.end());
        Event e;
        if (!parseevent(w, lastframe, e, message)) {
            error = ScriptError{lineno, message};
            // On an error the events read so far are discarded as well.
            return {};
        }
        lastframe = e.frame;
        events.push_back(e);
    }
    return events;
}

int formatevent(const Event& e, char* buf, size_t size) {
    int n = 0;
    switch (e.kind) {
        case Event::move:
            n = std::snprintf(buf, size, "%d move %d %d", e.frame, e.x, e.y);
            break;
        case Event::press:
        case Event::release:
        case Event::tap: {
            const char* verb = e.kind == Event::press     ? "press"
                               : e.kind == Event::release ? "release"
                                                          : "tap";
            n = std::snprintf(buf, size, "%d %s %s", e.frame, verb, keyname(e.key));
            break;
        }
        case Event::suspend:
            n = std::snprintf(buf, size, "%d suspend", e.frame);
            break;
        case Event::resume:
            n = std::snprintf(buf, size, "%d resume", e.frame);
            break;
        case Event::quit:
            n = std::snprintf(buf, size, "%d quit", e.frame);
            break;
    }
    // snprintf reports the full length even when it truncates; for example, "120 move 300 400"
    // needs a size of at least 17.
    return n >= 0 && static_cast<size_t>(n) < size ? n : -1;
}

std::string eventline(const Event& e) {
    // The longest line is a move with three 11-character numbers, 40 bytes, so 64 always fits.
    char buf[64];
    int n = formatevent(e, buf, sizeof buf);
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

}  // namespace vx
