// Small pure text helpers shared by both programs. Their rules decide what the server
// accepts from clients and what it writes into HTML, so they are strict on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ztl {

// Lowercase hexadecimal, two digits per byte.
std::string hex(const unsigned char* bytes, std::size_t length);

// Replaces & < > " ' with their HTML entities; every other byte is copied unchanged.
std::string escape(std::string_view text);

// True for 1 to 80 characters of [A-Za-z0-9_.-], except "." and "..".
bool identifier(std::string_view text);

// One step of strict UTF-8 decoding at byte `at` (< text.size()). A well-formed sequence
// gives its code point and length. Anything else (a stray continuation byte, a lead byte
// that no sequence starts with, an overlong form, a surrogate, a code point above
// U+10FFFF, a truncated sequence) gives `valid` false and the length of its maximal
// subpart: the longest prefix that could still have begun a well-formed sequence, at least
// one byte. Replacing each such subpart by U+FFFD is the usual way to show malformed text.
struct Utf8Step {
    char32_t code = 0;
    std::size_t length = 1;
    bool valid = false;
};
Utf8Step decodeUtf8(std::string_view text, std::size_t at);

// True when `text` is well-formed UTF-8 by the rules of decodeUtf8. Every text a client
// sends is checked with it before anything reads or stores it.
bool wellFormedUtf8(std::string_view text);

// `text` with every malformed sequence (each maximal subpart, see decodeUtf8) replaced by
// U+FFFD; well-formed text comes back unchanged. For text stored before it was checked.
std::string repairedUtf8(std::string_view text);

// The SQLite collation that orders names as people expect; every connection has it.
inline constexpr const char* nameCollation = "ztl_name";

// The sort key of a name: ASCII letters in lower case; the Latin letters of the Latin-1
// Supplement and Latin Extended-A without their accents (Ä and á are a, Ç is c), the
// ligatures and special letters spelled out (ß ss, Æ ae, Œ oe, Ĳ ij, Þ th); every other
// code point as it is, and a malformed sequence as U+FFFD. UTF-8, like the input.
std::string foldForSorting(std::string_view text);

// The order of names: by foldForSorting first, then by the bytes themselves, so that only
// identical texts compare equal and the order never depends on which row came first.
// Negative, zero or positive like memcmp.
int compareNames(std::string_view left, std::string_view right);

// The case fold of a text, for comparing texts as equal whatever their case: Unicode's full
// case folding (the C and F mappings of CaseFolding.txt, of the Unicode version that
// core/case_folding.inc names), so "Straße", "STRASSE" and "strasse" fold alike, and so do
// "ΣΊΣΥΦΟΣ" and "σίσυφος". Unlike foldForSorting it keeps accents ("CAFÉ" folds to "café",
// not "cafe") and leaves every script's own letters apart. No normalisation: "é" typed as e
// and a combining accent folds to that pair. A malformed sequence becomes U+FFFD. UTF-8, like
// the input. `out` is cleared and receives the fold, so a caller folding many texts reuses
// its capacity.
void foldCase(std::string_view text, std::string& out);
std::string foldCase(std::string_view text);

// Form decoding of one key or value of a request: "+" is a space, "%XY" the byte XY. A
// broken escape, a NUL byte or a result that is not well-formed UTF-8 is
// Error("invalid_input", 400).
std::string formDecoded(std::string_view text);

// Strict decimal: optional "-", one or more digits, nothing else, within the signed
// 64-bit range. Anything else throws Error("invalid_input", 422).
std::int64_t integer(std::string_view text);

}  // namespace ztl
