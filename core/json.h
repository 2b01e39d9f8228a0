// JSON with fixed settings: compact UTF-8 output, and a strict reader for request
// bodies that accepts only an object.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ztl {

// Compact text, members in ascending key order, non-ASCII written as raw UTF-8. The text
// is always UTF-8: a malformed sequence in a string or member name (stored before input
// was checked) is written as U+FFFD, as repairText does.
std::string json(const Json::Value& value);

// The text of one value as json() writes it inside an array or an object, appended to `out`,
// for writers that make JSON text without building the value first: a string quoted and
// escaped (a malformed UTF-8 sequence written as U+FFFD), a number as JsonCpp writes it.
void appendJsonText(std::string& out, std::string_view text);
void appendJsonInteger(std::string& out, std::int64_t number);
void appendJsonReal(std::string& out, double number);

// Parses a request body. Duplicate keys, trailing characters, comments, any value that is
// not an object, and a string or member name that is not well-formed UTF-8 once decoded
// (raw bytes, or a \u escape of a lone surrogate) throw Error("invalid_input", 400).
Json::Value parseJson(std::string_view text);

// Replaces each malformed UTF-8 sequence in every string and member name of `value` by
// U+FFFD (ztl::repairedUtf8); leaves everything else as it is. Text read back from the
// database passes through this on its way out of the program.
void repairText(Json::Value& value);

}  // namespace ztl
