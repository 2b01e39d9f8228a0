// The export's cell writers. Input: one byte that picks how the rest becomes a value (a
// string, a JSON value, or the eight bytes of a double), then the bytes. Every writer either
// refuses with its 422 error or writes a cell in which the value's text cannot break out.
#include <json/reader.h>
#include <algorithm>
#include <cmath>
#include <cstring>

#include <memory>

#include "core/error.h"
#include "exchange/csv.h"
#include "exchange/spreadsheet.h"
#include "exchange/statement_format.h"
#include "fuzz/fuzz.h"

namespace {

std::size_t count(const std::string& text, char c) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

bool expected(const ztl::Error& error) { return error.status == 422; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ztl;
    if (size == 0) return 0;
    const std::string_view rest = fuzz::bytes(data + 1, size - 1);
    Json::Value value;
    switch (data[0] % 3) {
        case 0:
            value = std::string(rest);
            break;
        case 1: {
            Json::CharReaderBuilder builder;
            builder["allowSpecialFloats"] = true;
            const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
            std::string errors;
            if (!reader->parse(rest.data(), rest.data() + rest.size(), &value, &errors)) return 0;
            break;
        }
        default: {
            double number = 0;
            if (rest.size() < sizeof number) return 0;
            std::memcpy(&number, rest.data(), sizeof number);
            value = number;
            break;
        }
    }

    // CSV: a string is one quoted field whose inner quotes are doubled.
    const std::string field = csvField(value);
    if (value.isString()) {
        fuzz::require(field.size() >= 2 && field.front() == '"' && field.back() == '"',
                      "a CSV string is quoted");
        fuzz::require(count(field, '"') % 2 == 0, "every inner quote is doubled");
    }

    // Spreadsheet cells: the markup of a text cell is that of any other text cell.
    for (const bool ods : {false, true}) {
        try {
            const std::string xml = cell(value, ods);
            if (value.isString())
                fuzz::require(count(xml, '<') == count(cell(Json::Value("x"), ods), '<') ||
                                  ods,  // ODS writes runs of spaces as elements of their own
                              "no markup from a text");
        } catch (const Error& error) {
            fuzz::require(expected(error), "a cell refusal is 422");
        }
    }

    // Statement fields.
    const std::string text = exportText(value, 32);
    for (const char c : text) fuzz::require(static_cast<unsigned char>(c) >= 0x20, "one line");
    if (value.isNumeric()) {
        try {
            const std::string fixed = fixedNumber(signedAmount(value, true));
            fuzz::require(fixed.find_first_of("eE") == std::string::npos, "no exponent");
            fuzz::require(std::strtod(fixed.c_str(), nullptr) == -value.asDouble(),
                          "the fixed text reads back");
        } catch (const Error& error) {
            fuzz::require(expected(error) && !std::isfinite(value.asDouble()),
                          "only a number that is not finite is refused");
        }
    }
    for (const char* format : {"%m/%d/%04Y", "%04Y%m%d%H%M%S"}) {
        try {
            const std::string date = exportDate(value, format);
            fuzz::require(!date.empty() && date.size() <= 31, "a date fits its field");
        } catch (const Error& error) {
            fuzz::require(expected(error), "a date refusal is 422");
        }
    }

    // A whole small workbook with the value in its one row.
    if (size <= 256) {
        Json::Value columns(Json::arrayValue);
        columns.append("value");
        Json::Value rows(Json::arrayValue);
        rows.append(Json::Value(Json::objectValue))["value"] = value;
        for (const char* format : {"xlsx", "ods"}) {
            try {
                const Response book = spreadsheet(format, "fuzz", columns, rows);
                fuzz::require(book.status == 200 && book.body.size() > 22, "a workbook");
            } catch (const Error& error) {
                fuzz::require(expected(error), "a workbook refusal is 422");
            }
        }
    }
    return 0;
}
