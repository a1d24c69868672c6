/*
 * Writes the hall's entries as JSON text directly into one string, keys in sorted order. Each
 * field helper appends its key, its value and a trailing comma, and the closing brace overwrites
 * the last comma. appendentry builds one object from these helpers, and listingjson wraps a page
 * of objects, ranking them from the offset. Unknown facts come out as null, and strings that are
 * not plain ASCII go through nlohmann's escaping.
 */
#include "hall/entryjson.h"

#include <ctime>
#include <nlohmann/json.hpp>

namespace hall {

std::string utctext(int64_t ms, const char* format) {
    // Milliseconds are truncated toward zero to whole seconds, so 1500 and 1999 both give second
    // 1.
    const std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

std::string isodate(int64_t ms) {
    return utctext(ms, "%Y-%m-%dT%H:%M:%SZ");
}

void appendjson(std::string& out, const std::string& text) {
    // Printable ASCII without quote or backslash stands as it is; anything
    // else takes the library's escaping, so every answer escapes alike.
    bool plain = true;
    for (const char c : text) plain = plain && c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    if (!plain) {
        // dump with ensure_ascii false and the replace handler writes bytes that are not valid
        // UTF-8 as U+FFFD instead of throwing.
        out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

namespace {

void appendfield(std::string& out, const char* key, int64_t n) {
    out += '"';
    out += key;
    out += "\":";
    out += std::to_string(n);
    out += ',';
}

void appendfield(std::string& out, const char* key, const std::string& text) {
    out += '"';
    out += key;
    out += "\":";
    appendjson(out, text);
    out += ',';
}

// A fact that may not be known: null below its least value.
void appendfact(std::string& out, const char* key, int64_t n, int64_t least) {
    // rate passes least 1, so a rate of 0 or below is null; the counts pass 0, so only negative
    // counts are null.
    if (n >= least) return appendfield(out, key, n);
    out += '"';
    out += key;
    out += "\":null,";
}

}  // namespace

void appendentry(std::string& out, const Entry& e, int64_t rank) {
    // The keys in the order the answers have always had them (sorted).
    out += '{';
    appendfield(out, "date", isodate(e.created_ms));
    appendfield(out, "frames", e.frames);
    appendfield(out, "id", e.id);
    appendfield(out, "name", e.name);
    appendfact(out, "pauseframes", e.pauseframes, 0);
    appendfact(out, "pauses", e.pauses, 0);
    appendfield(out, "rank", rank);
    appendfact(out, "rate", e.rate, 1);
    appendfield(out, "score", e.score);
    appendfield(out, "seed", e.seed);
    appendfield(out, "start", e.start);
    appendfact(out, "suspends", e.suspends, 0);
    out += e.timed ? "\"timed\":true," : "\"timed\":false,";
    appendfield(out, "version", e.version);
    appendfield(out, "wave", e.wave);
    // Every field helper ends with a comma; overwriting that last comma closes the object.
    out.back() = '}';
}

std::string listingjson(const std::vector<Entry>& entries, int64_t offset, int64_t total) {
    std::string out;
    out.reserve(64 + entries.size() * 192);
    out += "{\"games\":[";
    int64_t rank = offset;
    for (const Entry& e : entries) {
        // Ranks are one-based and follow on from the offset: offset 20 gives the page's first
        // entry rank 21.
        appendentry(out, e, ++rank);
        out += ',';
    }
    // Drops the comma after the last entry; an empty page stays "[]".
    if (!entries.empty()) out.pop_back();
    out += "],";
    appendfield(out, "offset", offset);
    appendfield(out, "total", total);
    // Same closing trick as appendentry: the comma after total becomes the brace.
    out.back() = '}';
    return out;
}

}  // namespace hall
