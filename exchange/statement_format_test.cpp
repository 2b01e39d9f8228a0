#include "exchange/statement_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/error.h"

namespace ztl {
namespace {

template <typename F>
std::string outcome(F f) {
    try {
        return f();
    } catch (const Error& e) {
        return std::string(e.what()) + " " + std::to_string(e.status);
    }
}

TEST(SignedAmount, ExpensesAreNegatedIntoTheShortestFixedText) {
    struct Case {
        Json::Value amount;
        bool expense;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Json::Value(12.5), true, "-12.5"},
        {Json::Value(12.5), false, "12.5"},
        {Json::Value(Json::Int64{100}), false, "100"},
        {Json::Value(Json::Int64{-3}), false, "-3"},
        {Json::Value(0.1), false, "0.1"},
        {Json::Value(0.1 + 0.2), false, "0.30000000000000004"},
        {Json::Value(Json::Int64{0}), false, "0"},
        {Json::Value(Json::Int64{0}), true, "-0"},
        {Json::Value(0.0), true, "-0"},
        {Json::Value(1e21), false, "1000000000000000000000"},
        {Json::Value(1e-7), true, "-0.0000001"},
        {Json::Value(std::numeric_limits<double>::max()), true,
         "-" + std::to_string(std::numeric_limits<double>::max()).substr(0, 309)},
        {Json::Value("12"), false, "invalid_input 422"},
        {Json::Value(), true, "invalid_input 422"},
        {Json::Value(std::numeric_limits<double>::infinity()), false, "invalid_input 422"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome([&] { return fixedNumber(signedAmount(c.amount, c.expense)); }), c.text)
            << c.amount.toStyledString();
    EXPECT_TRUE(std::signbit(signedAmount(Json::Value(Json::Int64{0}), true)));
}

TEST(ExportText, BlanksControlsAndCutsOnWholeCharacters) {
    struct Case {
        Json::Value value;
        std::size_t limit;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Json::Value("Rent & more"), noTextLimit, "Rent & more"},
        {Json::Value("line\nbreak\r\ttab\x01\x1f\x7f"), noTextLimit, "line break  tab  \x7f"},
        {Json::Value(), noTextLimit, ""},
        {Json::Value(Json::Int64{42}), noTextLimit, "42"},
        {Json::Value(std::string(40, 'n')), 32, std::string(32, 'n')},
        {Json::Value(std::string(20, 'n')), 32, std::string(20, 'n')},
        {Json::Value("äöü€😀x"), 5, "äöü€😀"},
        {Json::Value("äöü€😀x"), 4, "äöü€"},
        {Json::Value("äöü€😀x"), 6, "äöü€😀x"},
        {Json::Value("äöü"), 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exportText(c.value, c.limit), c.text) << c.value.toStyledString() << c.limit;
}

TEST(ExportDate, WritesEveryYearFromOneTo9999) {
    struct Case {
        Json::Value value;
        const char* format;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Json::Value(Json::Int64{1706659200}), "%m/%d/%04Y", "01/31/2024"},
        {Json::Value(Json::Int64{1706659200}), "%04Y%m%d%H%M%S", "20240131000000"},
        {Json::Value(Json::Int64{1706700645}), "%04Y%m%d%H%M%S", "20240131113045"},
        {Json::Value(Json::Int64{0}), "%04Y%m%d%H%M%S", "19700101000000"},
        {Json::Value(Json::Int64{-1}), "%04Y%m%d%H%M%S", "19691231235959"},
        {Json::Value(Json::Int64{946684800}), "%04Y-%m-%d %a", "2000-01-01 Sat"},
        {Json::Value(Json::Int64{946684799}), "%04Y-%m-%d %a", "1999-12-31 Fri"},
        {Json::Value(Json::Int64{-62135596800}), "%m/%d/%04Y %a", "01/01/0001 Mon"},
        {Json::Value(Json::Int64{253402300799}), "%04Y%m%d%H%M%S %a", "99991231235959 Fri"},
        {Json::Value(Json::Int64{-12219292800}), "%04Y-%m-%d", "1582-10-15"},
        {Json::Value(Json::Int64{-2208988800}), "%04Y-%m-%d", "1900-01-01"},
        {Json::Value(Json::Int64{951782400}), "%04Y-%m-%d", "2000-02-29"},
        {Json::Value(Json::Int64{-62135596801}), "%04Y", "invalid_input 422"},
        {Json::Value(Json::Int64{253402300800}), "%04Y", "invalid_input 422"},
        {Json::Value(1706659200.0), "%04Y", "2024"},
        {Json::Value(1706659200.5), "%04Y", "invalid_input 422"},
        {Json::Value("1706659200"), "%04Y", "invalid_input 422"},
        {Json::Value(), "%04Y", "invalid_input 422"},
        {Json::Value(Json::Int64{0}), "", "invalid_input 422"},
        {Json::Value(Json::Int64{0}), "%04Y%m%d%H%M%S%04Y%m%d%H%M%S%Y", "invalid_input 422"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome([&] { return exportDate(c.value, c.format); }), c.text)
            << c.value.toStyledString() << c.format;
}

}  // namespace
}  // namespace ztl
