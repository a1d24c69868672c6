/*
 * Builds the hall's table as one static HTML page. tablepage writes the head and styles, then one
 * row per entry, then links to the neighbouring pages. Names go through htmlescape so they show as
 * text and never as markup, and dates go through datetext, a UTC minute made by utctext. Ranks and
 * page links come from offset, perpage and total, so the caller passes the same slice it fetched.
 */
#include "hall/page.h"

#include "hall/entryjson.h"

namespace hall {

// Each of the five characters HTML treats as special becomes an entity; every other byte, UTF-8
// included, is copied as it is.
std::string htmlescape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string datetext(int64_t ms) {
    return utctext(ms, "%Y-%m-%d %H:%M UTC");
}

std::string tablepage(const std::vector<Entry>& entries, int64_t total, int offset, int perpage,
                      bool withsite) {
    std::string p =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Vexaloid: hall of fame</title>\n<style>\n"
        "body{background:#000008;color:#e8e8f0;font-family:monospace;margin:2em auto;"
        "max-width:46em;padding:0 1em}\n"
        "table{border-collapse:collapse;width:100%}th,td{padding:.25em .6em;text-align:right}\n"
        "td.name,th.name{text-align:left;unicode-bidi:isolate}tr:nth-child(even){background:#"
        "101020}\n"
        "a{color:#ffd040}h1{color:#ffd040;font-size:1.6em}\n</style></head>\n<body>\n"
        "<h1>Vexaloid: hall of fame</h1>\n"
        "<p>Every score here is the one the server reached by playing the game's own "
        "recording again.</p>\n";
    if (withsite)
        p += "<p><a href=\"/play/\">Play in the browser</a> · <a href=\"/play/hall.html\">The "
             "hall in the browser</a>: watch any entry, enter a game, play on a hall seed</p>\n";
    if (entries.empty()) {
        p += "<p>No games yet.</p>\n";
    } else {
        p += "<table>\n<tr><th>Rank</th><th class=\"name\">Name</th><th>Score</th><th>Wave</th>"
             "<th>Date</th><th>Replay</th></tr>\n";
        // Ranks go on from the page's offset: with offset 50 the first row shows 51.
        int64_t rank = offset;
        for (const Entry& e : entries) {
            const std::string id = std::to_string(e.id);
            // The bdi element and the isolate style keep a right-to-left name from reordering the
            // cells around it.
            p += "<tr><td>" + std::to_string(++rank) + "</td><td class=\"name\"><bdi>" +
                 htmlescape(e.name) + "</bdi>" + (e.seed.empty() ? "" : " (hall seed)") +
                 "</td><td>" + std::to_string(e.score) + "</td><td>" + std::to_string(e.wave) +
                 "</td><td>" + datetext(e.created_ms) + "</td><td><a href=\"/api/games/" + id +
                 ".vxr\">" + id + ".vxr</a>" +
                 (withsite ? " <a href=\"/play/index.html?watch=" + id + "\">watch</a>" : "") +
                 "</td></tr>\n";
        }
        p += "</table>\n";
    }
    p += "<p>";
    // The previous page's offset stops at 0: offset 30 with perpage 50 links to 0, offset 120
    // links to 70.
    if (offset > 0)
        p += "<a href=\"/?offset=" + std::to_string(offset > perpage ? offset - perpage : 0) +
             "\">better scores</a> ";
    // In 64 bits: an offset near the largest int still links the next page right.
    const int64_t next = int64_t{offset} + perpage;
    // The link shows only while entries remain: total 120, offset 100 and perpage 50 give next
    // 150, so there is no link.
    if (next < total) p += "<a href=\"/?offset=" + std::to_string(next) + "\">more scores</a>";
    p += "</p>\n</body></html>\n";
    return p;
}

}  // namespace hall
