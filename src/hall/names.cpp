// Names: letters of every script are welcome, but nothing a reader cannot see
// (controls, joiners, direction marks, fillers) and nothing that is markup.
#include "hall/names.h"

#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include <cstdint>
#include <cstdio>

namespace hall {
namespace {

// The next code point of s at i, or -1 for a byte sequence that is not UTF-8
// (overlong forms, surrogates and values past U+10FFFF included).
int32_t nextcode(const std::string& s, size_t& i) {
    const auto b = [&s](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t c = b(i);
    int len;
    int32_t cp;
    if (c < 0x80) return ++i, c;
    if (c >= 0xc2 && c <= 0xdf)
        len = 2, cp = c & 0x1f;
    else if (c >= 0xe0 && c <= 0xef)
        len = 3, cp = c & 0x0f;
    else if (c >= 0xf0 && c <= 0xf4)
        len = 4, cp = c & 0x07;
    else
        return -1;
    if (i + len > s.size()) return -1;
    for (int k = 1; k < len; ++k) {
        if ((b(i + k) & 0xc0) != 0x80) return -1;
        cp = (cp << 6) | (b(i + k) & 0x3f);
    }
    static constexpr int32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return -1;
    i += len;
    return cp;
}

// Code points that show as nothing or as a blank: Unicode's default-ignorable
// ones (joiners, marks of direction, variation selectors, tags, and the Hangul
// fillers, which the C library calls letters), and the braille blank. A name
// of them is an empty cell.
constexpr int32_t kBlank[][2] = {
    {0x00ad, 0x00ad},   {0x034f, 0x034f},   {0x061c, 0x061c},   {0x115f, 0x1160}, {0x17b4, 0x17b5},
    {0x180b, 0x180f},   {0x200b, 0x200f},   {0x202a, 0x202e},   {0x2060, 0x206f}, {0x2800, 0x2800},
    {0x3164, 0x3164},   {0xfe00, 0xfe0f},   {0xfeff, 0xfeff},   {0xffa0, 0xffa0}, {0xfff0, 0xfff8},
    {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0000, 0xe0fff},
};

bool blank(int32_t cp) {
    for (const auto& [lo, hi] : kBlank)
        if (cp >= lo && cp <= hi) return true;
    return false;
}

// The C library's Unicode classes: letters and digits of every script.
bool letterordigit(int32_t cp) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (cp < 0x80) return (cp >= '0' && cp <= '9') || ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z');
    return utf8 && iswalnum_l(static_cast<wint_t>(cp), utf8);
}

// A combining mark (a vowel sign, a virama, an accent): it takes no width of
// its own but shapes the letter before it.
bool mark(int32_t cp) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (cp < 0x300 || !utf8) return false;
    const locale_t was = uselocale(utf8);
    const int width = wcwidth(static_cast<wchar_t>(cp));
    uselocale(was);
    return width == 0;
}

// Marks one letter may carry: enough for a Devanagari or Thai syllable, too
// few to pile a letter up over the lines around it.
constexpr int kMarksMax = 3;

}  // namespace

std::optional<std::string> cleanname(const std::string& raw, std::string& why) {
    size_t first = raw.find_first_not_of(' ');
    if (first == std::string::npos) return why = "the name is empty", std::nullopt;
    const std::string name = raw.substr(first, raw.find_last_not_of(' ') + 1 - first);
    int count = 0, marks = -1;  // marks after the last letter; -1: no letter before
    for (size_t i = 0; i < name.size();) {
        const int32_t cp = nextcode(name, i);
        if (cp < 0) return why = "the name is not valid UTF-8", std::nullopt;
        if (++count > kNameMax)
            return why = "the name is longer than " + std::to_string(kNameMax) + " characters",
                   std::nullopt;
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
        if (blank(cp))
            return why = std::string("the name may not hold characters that show as nothing (") +
                         code + ")",
                   std::nullopt;
        if (mark(cp)) {
            if (marks >= 0 && ++marks <= kMarksMax) continue;
            why = std::string("a mark (") + code + ") goes after a letter, at most " +
                  std::to_string(kMarksMax) + " on one";
            return std::nullopt;
        }
        if (cp == ' ' || cp == '-' || cp == '_' || cp == '.') {
            marks = -1;
            continue;
        }
        if (letterordigit(cp)) {
            marks = 0;
            continue;
        }
        why = std::string("the name may hold letters, digits, space, '-', '_' and '.' (not ") +
              code + ")";
        return std::nullopt;
    }
    return name;
}

}  // namespace hall
