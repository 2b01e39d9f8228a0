// CSV text of exported rows: comma-separated, CR LF after every line, no byte order mark.
// Strings are always quoted, and text a spreadsheet program would read as a formula gets an
// apostrophe in front; nulls are empty fields; numbers are written as exportNumber writes them,
// booleans as true or false.
//
// Pure functions over their arguments: safe from any thread.
#pragma once

#include <json/value.h>

#include <string>

namespace ztl {

// One field for `value`, without separator.
std::string csvField(const Json::Value& value);

// The header line (the column names as string fields), then one line per row object with its
// members in `columns` order; a member a row lacks is an empty field. `columns` is an array of
// column name strings. Throws Error("narrow_filters", 422) as soon as the text passes 8 MiB.
std::string csvText(const Json::Value& columns, const Json::Value& rows);

}  // namespace ztl
