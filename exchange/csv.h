// CSV text of exported rows: comma-separated, CR LF after every line, no byte order mark.
// Strings are always quoted, and text a spreadsheet program would read as a formula gets an
// apostrophe in front; nulls are empty fields; numbers are written as exportNumber writes them,
// booleans as true or false.
//
// The CSV for people is the same text in the reader's language: a header of column titles, days
// and numbers as that language writes them, unquoted, so that the spreadsheet takes them for
// days and numbers. Where the language writes decimal commas the fields are separated by
// semicolons, as spreadsheets there expect; a UTF-8 byte order mark starts the file, without
// which some spreadsheets read its letters beyond ASCII in their own code page.
//
// Pure functions over their arguments: safe from any thread.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "exchange/people.h"
#include "storage/repository.h"

namespace ztl {

// One field for `value`, without separator.
std::string csvField(const Json::Value& value);

// The header line (the column names as string fields), then one line per row object with its
// members in `columns` order; a member a row lacks is an empty field. `columns` is an array of
// column name strings. Throws Error("narrow_filters", 422) as soon as the text passes 8 MiB.
std::string csvText(const Json::Value& columns, const Json::Value& rows);

// The same text written row by row as a statement steps: the header line of `columns`, then
// appendCsvLine for every row of a statement that selects those columns in that order.
// Text that is not well-formed UTF-8 is written with U+FFFD in place of its malformed bytes,
// as the rows a query answers hold it.
std::string csvHeader(const Json::Value& columns);
void appendCsvLine(std::string& out, const RowView& row);

// The CSV for people of `rows` with `columns` in their order, in the notation `notation`.
// Throws Error("narrow_filters", 422) as soon as the text passes 8 MiB.
std::string peopleCsvText(const std::vector<PeopleColumn>& columns, const Json::Value& rows,
                          const Notation& notation);

}  // namespace ztl
