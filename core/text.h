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

// True when `text` is well-formed UTF-8: no stray or missing continuation bytes, no
// overlong forms, no surrogates, nothing above U+10FFFF.
bool wellFormedUtf8(std::string_view text);

// Strict decimal: optional "-", one or more digits, nothing else, within the signed
// 64-bit range. Anything else throws Error("invalid_input", 422).
std::int64_t integer(std::string_view text);

}  // namespace ztl
