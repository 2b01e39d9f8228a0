// JSON with fixed settings: compact UTF-8 output, and a strict reader for request
// bodies that accepts only an object.
#pragma once

#include <json/value.h>

#include <string>
#include <string_view>

namespace ztl {

// Compact text, members in ascending key order, non-ASCII written as raw UTF-8.
std::string json(const Json::Value& value);

// Parses a request body. Duplicate keys, trailing characters, comments and any value
// that is not an object throw Error("invalid_input", 400).
Json::Value parseJson(std::string_view text);

}  // namespace ztl
