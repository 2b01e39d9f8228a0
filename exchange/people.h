// Files for people: how the reader's language writes a day and a number, and how each column
// of such a file is written. The CSV and the workbook writers for people share it, so that a
// day or an amount reads the same in every format and in the export page's preview.
//
// Pure functions over their arguments: safe from any thread.
#pragma once

#include <json/value.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ztl {

// Flattened locale keys to texts, the reader's language over en_US.
using LocaleTexts = std::map<std::string, std::string>;

// How a language writes days and numbers with digits, read from two of its texts:
// "export.day_pattern" (DD, MM and YYYY once each, joined by one and the same of ". / -", as in
// "DD.MM.YYYY") and "export.decimal_mark" ("," or "."). A missing or malformed text gives the
// ISO day (YYYY-MM-DD) or the decimal point, so an incomplete translation still makes a file
// every spreadsheet reads.
struct Notation {
    enum class Part { day, month, year };
    std::array<Part, 3> order{Part::year, Part::month, Part::day};
    char daySeparator = '-';
    char decimalMark = '.';
    std::string language;  // "de" of the locale id "de_DE"; empty when the id has no such part
    std::string country;   // "DE" of "de_DE"

    // A CSV whose numbers have decimal commas separates its fields with semicolons.
    bool decimalComma() const { return decimalMark == ','; }
};

// The notation of the locale `localeId` with the texts `texts`.
Notation notationFor(const std::string& localeId, const LocaleTexts& texts);

// A calendar day (proleptic Gregorian) and its distance from 1970-01-01.
struct CalendarDay {
    std::int64_t year;
    int month;  // 1 to 12
    int day;    // 1 to 31
    std::int64_t sinceEpoch;
};

// The UTC day that holds the point in time `value` (seconds since 1970, an integer); none for
// anything else and for points outside the years 1 to 9999, which stay as they are stored.
std::optional<CalendarDay> utcDay(const Json::Value& value);

// "10.12.2026" for German, "12/10/2026" for US English.
std::string dayText(const CalendarDay& day, const Notation& notation);

// "2026-12-10", as a workbook stores a day.
std::string isoDay(const CalendarDay& day);

// An amount with two decimals and the language's decimal mark, no group separators, so that
// a spreadsheet reads it back as the same number ("1234,50", "-0,50"; minus zero is "0,00").
std::string amountText(double amount, const Notation& notation);

// How one column of a file for people is written.
enum class CellKind {
    plain,  // numbers as numbers in the language's notation, everything else as text
    day,    // a point in time as its UTC day
    money,  // a number with two decimals
};

struct PeopleColumn {
    std::string name;    // the member of the row objects
    std::string header;  // the column's title in the reader's language
    CellKind kind = CellKind::plain;
};

// The text a person reads for `value` in a column of `kind`: a day as dayText, an amount as
// amountText, another number in the language's notation, a string as it is, null as "". A
// value the kind does not fit (text in a day column, say) is written as a plain one.
std::string peopleText(const Json::Value& value, CellKind kind, const Notation& notation);

}  // namespace ztl
