#include "core/text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>

#include "core/error.h"

namespace ztl {

std::string hex(const unsigned char* bytes, std::size_t length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        // The high half comes first, so 0xab gives "a" then "b". Unsigned bytes keep both indexes
        // within 0 to 15.
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0f]);
    }
    return out;
}

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input means the ampersand of an entity just written is not escaped again:
    // "<" becomes "&lt;", not "&amp;lt;".
    for (char c : text) {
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
                out.push_back(c);
        }
    }
    return out;
}

bool identifier(std::string_view text) {
    if (text.empty() || text.size() > 80 || text == "." || text == "..") return false;
    for (char c : text) {
        // Each byte of a multi-byte UTF-8 character falls outside these ranges, so accented
        // letters are refused.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::int64_t integer(std::string_view text) {
    bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty()) throw Error(errors::invalidInput);
    // Accumulate as a negative number so that the smallest value, whose magnitude has
    // no positive counterpart, parses without overflow.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') throw Error(errors::invalidInput);
        int digit = c - '0';
        if (value < (lowest + digit) / 10) throw Error(errors::invalidInput);
        value = value * 10 - digit;
    }
    if (negative) return value;
    if (value == lowest) throw Error(errors::invalidInput);
    return -value;
}

Utf8Step decodeUtf8(std::string_view text, std::size_t at) {
    constexpr char32_t replacement = 0xFFFD;
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1, true};
    // The second byte's range is what rules out overlong forms (E0, F0), surrogates (ED)
    // and code points above U+10FFFF (F4); every later byte is 80 to BF.
    std::size_t length = 0;
    char32_t code = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {replacement, 1, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= text.size()) return {replacement, k, false};
        const auto next = static_cast<unsigned char>(text[at + k]);
        if (next < low || next > high) return {replacement, k, false};
        low = 0x80;
        high = 0xBF;
        code = (code << 6) | (next & 0x3Fu);
    }
    return {code, length, true};
}

bool wellFormedUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = decodeUtf8(text, i);
        if (!step.valid) return false;
        i += step.length;
    }
    return true;
}

std::string repairedUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = decodeUtf8(text, i);
        if (step.valid)
            out.append(text.substr(i, step.length));
        else
            out += "\xEF\xBF\xBD";
        i += step.length;
    }
    return out;
}

namespace {

// The base letters of U+00C0 to U+017F, in code point order; null keeps the code point (the
// multiplication and division signs).
// clang-format off
constexpr const char* latinBases[] = {
    // U+00C0
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    // U+00D0
    "d", "n", "o", "o", "o", "o", "o", nullptr, "o", "u", "u", "u", "u", "y", "th", "ss",
    // U+00E0
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    // U+00F0
    "d", "n", "o", "o", "o", "o", "o", nullptr, "o", "u", "u", "u", "u", "y", "th", "y",
    // U+0100
    "a", "a", "a", "a", "a", "a", "c", "c", "c", "c", "c", "c", "c", "c", "d", "d",
    // U+0110
    "d", "d", "e", "e", "e", "e", "e", "e", "e", "e", "e", "e", "g", "g", "g", "g",
    // U+0120
    "g", "g", "g", "g", "h", "h", "h", "h", "i", "i", "i", "i", "i", "i", "i", "i",
    // U+0130
    "i", "i", "ij", "ij", "j", "j", "k", "k", "k", "l", "l", "l", "l", "l", "l", "l",
    // U+0140
    "l", "l", "l", "n", "n", "n", "n", "n", "n", "n", "n", "n", "o", "o", "o", "o",
    // U+0150
    "o", "o", "oe", "oe", "r", "r", "r", "r", "r", "r", "s", "s", "s", "s", "s", "s",
    // U+0160
    "s", "s", "t", "t", "t", "t", "t", "t", "u", "u", "u", "u", "u", "u", "u", "u",
    // U+0170
    "u", "u", "u", "u", "w", "w", "y", "y", "y", "z", "z", "z", "z", "z", "z", "s",
};
// clang-format on
constexpr char32_t firstLatin = 0xC0;
static_assert(std::size(latinBases) == 0x180 - firstLatin);

// The sort key of a text one code point at a time, without building it.
class SortingFolder {
public:
    static constexpr std::int32_t end = -1;

    explicit SortingFolder(std::string_view text) : text_(text) {}

    std::int32_t next() {
        if (*pending_ != '\0') return static_cast<unsigned char>(*pending_++);
        if (at_ >= text_.size()) return end;
        const Utf8Step step = decodeUtf8(text_, at_);
        at_ += step.length;
        const char32_t code = step.code;
        if (code >= 'A' && code <= 'Z') return static_cast<std::int32_t>(code - 'A' + 'a');
        if (code >= firstLatin && code - firstLatin < std::size(latinBases)) {
            if (const char* base = latinBases[code - firstLatin]) {
                pending_ = base + 1;
                return static_cast<unsigned char>(base[0]);
            }
        }
        return static_cast<std::int32_t>(code);
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    const char* pending_ = "";  // the rest of a spelled-out letter
};

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

struct FoldRange {
    char32_t first;
    char32_t last;
    std::uint8_t step;
    std::int32_t delta;
};

struct FoldExpansion {
    char32_t code;
    char32_t folded[3];  // unused places are 0
};

#include "core/case_folding.inc"

// Appends the case fold of one code point.
void appendFolded(std::string& out, char32_t code) {
    const auto range = std::upper_bound(
        std::begin(foldRanges), std::end(foldRanges), code,
        [](char32_t wanted, const FoldRange& candidate) { return wanted < candidate.first; });
    if (range != std::begin(foldRanges)) {
        const FoldRange& found = *std::prev(range);
        if (code <= found.last && (code - found.first) % found.step == 0) {
            appendUtf8(out, static_cast<char32_t>(static_cast<std::int64_t>(code) + found.delta));
            return;
        }
    }
    const auto expansion = std::lower_bound(
        std::begin(foldExpansions), std::end(foldExpansions), code,
        [](const FoldExpansion& candidate, char32_t wanted) { return candidate.code < wanted; });
    if (expansion != std::end(foldExpansions) && expansion->code == code) {
        for (char32_t part : expansion->folded)
            if (part != 0) appendUtf8(out, part);
        return;
    }
    appendUtf8(out, code);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void foldCase(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Most text is ASCII, which needs neither decoding nor the tables.
        if (byte < 0x80) {
            out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a')
                                                     : static_cast<char>(byte));
            ++i;
            continue;
        }
        const Utf8Step step = decodeUtf8(text, i);
        appendFolded(out, step.code);
        i += step.length;
    }
}

std::string foldCase(std::string_view text) {
    std::string out;
    foldCase(text, out);
    return out;
}

std::string formDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            c = ' ';
        } else if (c == '%') {
            if (i + 2 >= text.size()) throw Error(errors::undecodableInput);
            int high = hexDigit(text[i + 1]);
            int low = hexDigit(text[i + 2]);
            if (high < 0 || low < 0) throw Error(errors::undecodableInput);
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (c == '\0') throw Error(errors::undecodableInput);
        out.push_back(c);
    }
    // Escapes can spell any byte, so the decoded text is what must be UTF-8.
    if (!wellFormedUtf8(out)) throw Error(errors::undecodableInput);
    return out;
}

std::string foldForSorting(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    SortingFolder folder(text);
    for (std::int32_t code = folder.next(); code != SortingFolder::end; code = folder.next())
        appendUtf8(out, static_cast<char32_t>(code));
    return out;
}

int compareNames(std::string_view left, std::string_view right) {
    SortingFolder a(left);
    SortingFolder b(right);
    while (true) {
        const std::int32_t x = a.next();
        const std::int32_t y = b.next();
        if (x != y) return x < y ? -1 : 1;
        if (x == SortingFolder::end) break;
    }
    const int bytes = left.compare(right);
    return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}

}  // namespace ztl
