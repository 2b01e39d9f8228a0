/*
 * Turns bytes into text that can be shown and decides which incoming text is acceptable, working
 * byte by byte with fixed ASCII ranges and no locale. The functions are independent and keep no
 * state between calls. The two writers build a new string, the two checks answer with a bool, and
 * the number parser reports bad input by throwing.
 */
#include "core/text.h"

#include <cstdint>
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
    // Catches both an empty text and a lone "-", whose sign has just been removed.
    if (text.empty()) throw Error("invalid_input", 422);
    // Accumulate as a negative number so that the smallest value, whose magnitude has
    // no positive counterpart, parses without overflow.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') throw Error("invalid_input", 422);
        int digit = c - '0';
        // Tests before multiplying, as signed overflow is undefined. With value at
        // -922337203685477580, digit 8 gives that same bound and passes, reaching the lowest value
        // exactly; digit 9 gives a bound of -922337203685477579 and is refused.
        if (value < (lowest + digit) / 10) throw Error("invalid_input", 422);
        value = value * 10 - digit;
    }
    if (negative) return value;
    // 9223372036854775808 without a sign gets this far, but negating it would overflow.
    if (value == lowest) throw Error("invalid_input", 422);
    return -value;
}

bool wellFormedUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        std::uint32_t code = lead;
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0x80) {
            return false;
        }
        // Must come before the continuation bytes are read, or a sequence cut off at the end would
        // be read past the view.
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        // E0 80 80 decodes to 0, an overlong form, and ED A0 80 to 0xD800, a surrogate. Two-byte
        // forms need no test, because leads start at C2 and so the smallest code is 0x80.
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

}  // namespace ztl
