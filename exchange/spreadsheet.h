// Spreadsheet workbooks: one sheet "Ledger" with a header row of column names and one row
// per record, as an Office Open XML (XLSX) or OpenDocument (ODS) package. The package is a
// handful of fixed XML parts and the sheet, zipped in memory; nothing touches the disk.
// The same columns and rows always give the same bytes.
//
// A workbook for people has a bold header of column titles, days as date cells and amounts as
// numbers with two decimals, both formatted as the reader's language writes them, and columns
// wide enough for what they hold.
//
// Pure functions over their arguments: safe from any thread.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "core/http.h"
#include "exchange/people.h"

namespace ztl {

// The workbook as a download: status 200, the format's content type, the archive as body and
// the file name "zentally-" + name + "." + format. `format` is "xlsx" or "ods" (anything but
// "ods" is written as XLSX); `columns` is an array of column name strings; `rows` an array of
// row objects, where a member a row lacks is an empty cell.
// Throws Error 422 "spreadsheet_text" or "spreadsheet_number" for a value no sheet can hold
// (see cell) and "narrow_filters" when the sheet text or the archive passes 8 MiB;
// std::runtime_error when the zip writer fails.
Response spreadsheet(const std::string& format, const std::string& name, const Json::Value& columns,
                     const Json::Value& rows);

// The workbook for people of `rows` with `columns` in their order, as a download like
// spreadsheet's. A day column's points in time become date cells of their UTC day (in XLSX a
// day before 1900-03-01, which its calendar cannot hold, becomes the day's text), a money
// column's numbers amount cells; everything else is written as cell writes it, with the same
// refusals.
Response peopleSpreadsheet(const std::string& format, const std::string& name,
                           const std::vector<PeopleColumn>& columns, const Json::Value& rows,
                           const Notation& notation);

// The XML of one cell for `value`, in ODS markup when `ods` is true, else in XLSX markup.
// Null is an empty cell; numbers are number cells (exportNumber's text), except integers of
// magnitude 10^15 or more, which become text so that no digit is rounded away; everything else is
// text. Throws Error("spreadsheet_number", 422) for a number that is not finite and
// Error("spreadsheet_text", 422) for text that is not well-formed UTF-8, holds a control
// character other than tab, line feed and carriage return, or (XLSX) is longer than 32767
// UTF-16 code units.
std::string cell(const Json::Value& value, bool ods);

}  // namespace ztl
