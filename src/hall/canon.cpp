/*
 * Reduces a replay to the text the game would read and hashes it, so that two recordings of one
 * game share a digest. canonical walks the replay line by line, drops comment lines, blank lines
 * and the version and seed lines, and rejoins each remaining line's words with single spaces. On
 * the same pass it counts lines whose second word is check, keeps the first two-word rng line's
 * value and reads the end line's frame. sha256hex then turns the joined text into the digest.
 */
#include "hall/canon.h"

#include <openssl/evp.h>

#include <cctype>
#include <charconv>
#include <stdexcept>
#include <vector>

namespace hall {

// Uses OpenSSL's one-shot digest; a failure throws, so no caller ever receives a partial or empty
// digest.
std::string sha256hex(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr))
        throw std::runtime_error("SHA-256 failed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < len; ++i) {
        // Each byte becomes two digits, high nibble first: 0xa5 gives "a5", so SHA-256's 32 bytes
        // give 64 characters.
        hex += kHex[md[i] >> 4];
        hex += kHex[md[i] & 15];
    }
    return hex;
}

Canon canonical(const std::string& replay) {
    Canon c;
    c.text.reserve(replay.size());
    std::vector<std::string_view> words;
    for (size_t at = 0; at < replay.size();) {
        size_t eol = replay.find('\n', at);
        // A last line without a newline runs to the end of the replay; at then passes size and the
        // loop stops.
        if (eol == std::string::npos) eol = replay.size();
        std::string_view line(replay.data() + at, eol - at);
        at = eol + 1;
        // The game's reader: a comment is a '#' in the first column; words are
        // separated by any white space.
        if (!line.empty() && line[0] == '#') continue;
        words.clear();
        for (size_t i = 0; i < line.size();) {
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
            const size_t start = i;
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
            // Runs of white space collapse: "end   42\r" yields the words end and 42, since \r
            // counts as space.
            if (i > start) words.push_back(line.substr(start, i - start));
        }
        if (words.empty() || words[0] == "version" || words[0] == "seed") continue;
        for (size_t i = 0; i < words.size(); ++i) {
            if (i) c.text += ' ';
            c.text += words[i];
        }
        c.text += '\n';
        if (words.size() >= 2 && words[1] == "check") ++c.checks;
        // Only the first rng line with exactly one value sets rng; later rng lines still go into
        // the text.
        if (words.size() == 2 && words[0] == "rng" && c.rng.empty()) c.rng = words[1];
        if (words[0] == "end" && words.size() >= 2) {
            int64_t frame = -1;
            const auto r =
                std::from_chars(words[1].data(), words[1].data() + words[1].size(), frame);
            // A frame that starts with no digits, or overflows, gives -1; "42x" gives 42. A later
            // end line overwrites an earlier one.
            c.endframe = r.ec == std::errc() ? frame : -1;
        }
    }
    c.digest = sha256hex(c.text);
    return c;
}

}  // namespace hall
