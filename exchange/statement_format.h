// The field formats of bank statement files (QIF, OFX, QFX): amounts in plain fixed
// notation, dates with a four-digit year for all of the years 1 to 9999, and single-line
// texts cut on whole characters.
//
// Pure functions over their arguments: safe from any thread.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace ztl {

// exportText's limit for a text that is never cut.
inline constexpr std::size_t noTextLimit = std::numeric_limits<std::size_t>::max();

// An entry's amount as a statement shows it: negated for expenses (money out), unchanged for
// income, so a zero expense is minus zero. Throws Error("invalid_input", 422) when `amount` is
// not a number.
double signedAmount(const Json::Value& amount, bool expense);

// The shortest text in fixed notation (no exponent, no trailing zeros) that reads back as
// `value`: "12.5", "-3", "0.1", and "-0" for minus zero. Throws Error("invalid_input", 422) for
// a value that is not finite.
std::string fixedNumber(double value);

// The value's text (a string as it is, null as nothing, anything else as its compact JSON)
// with every byte from 0x00 to 0x1F replaced by a space, cut after `limit` characters. A
// character is counted at its UTF-8 lead byte, so a multi-byte character is never split.
std::string exportText(const Json::Value& value, std::size_t limit);

// Formats a date (seconds since 1970 UTC) with a strftime format whose first "%04Y" stands for
// the four-digit year, e.g. "%m/%d/%04Y" or "%04Y%m%d%H%M%S". Every year from 1 to 9999 is
// written, whatever range the C library's calendar covers. Throws Error("invalid_input", 422)
// when the value is not an integer from -62135596800 to 253402300799, or when the result is
// empty or longer than 31 characters.
std::string exportDate(const Json::Value& value, std::string_view format);

}  // namespace ztl
