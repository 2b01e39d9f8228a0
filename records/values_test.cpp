/*
 * Pins down the value helpers at their boundaries, mostly through tables that pair an input with
 * its expected value or error. No test needs a database: the inputs are built in memory, and of
 * the ledger fixture only the helper that turns a thrown error into text such as "invalid_input
 * 422" is used.
 */
#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "records/ledger_fixture.h"
#include "records/records.h"

namespace {

using ztl::ledger::outcome;

TEST(Number, TakesIntegersAndIntegerStringsOnly) {
    struct Case {
        Json::Value value;
        std::int64_t expected;
    };
    // Both ends of the signed range belong here. The largest value is passed as an unsigned
    // integer on purpose, to reach the branch that has to check whether it fits.
    const std::vector<Case> accepted = {
        {Json::Value("12"), 12},
        {Json::Value("-7"), -7},
        {Json::Value(static_cast<Json::Int64>(42)), 42},
        {Json::Value(static_cast<Json::UInt64>(9223372036854775807ULL)),
         std::numeric_limits<std::int64_t>::max()},
        {Json::Value(std::numeric_limits<Json::Int64>::min()),
         std::numeric_limits<std::int64_t>::min()},
    };
    for (const Case& c : accepted)
        EXPECT_EQ(ztl::number(c.value), c.expected) << ztl::json(c.value);

    // 12.0 is refused although it is integral, because the JSON type decides and not the value.
    // 9223372036854775808 is one past the signed maximum and appears both as an unsigned integer
    // and as text, since the two take different paths.
    const std::vector<Json::Value> refused = {
        Json::Value(12.0),
        Json::Value(12.5),
        Json::Value(true),
        Json::Value(),
        Json::Value(Json::arrayValue),
        Json::Value(Json::objectValue),
        Json::Value(static_cast<Json::UInt64>(9223372036854775808ULL)),
        Json::Value("12.0"),
        Json::Value(" 12"),
        Json::Value(""),
        Json::Value("9223372036854775808"),
    };
    for (const Json::Value& value : refused)
        EXPECT_EQ(outcome([&] { ztl::number(value); }), "invalid_input 422") << ztl::json(value);
}

TEST(StringField, ChecksKindLengthNulAndBlankness) {
    // In a raw string the escapes reach the JSON parser undecoded, so "blank" becomes real
    // whitespace characters and "nul" becomes three bytes with a NUL in the middle.
    Json::Value body = ztl::parseJson(
        R"({"text":" padded ","blank":" \t\r\n","empty":"","null":null,"number":5,"flag":true,)"
        R"("four":"abcd","nul":"a\u0000b"})");
    struct Case {
        const char* name;
        std::size_t limit;
        bool required;
        std::string expected;  // the text, or the error
    };
    // The limit is inclusive and counts the padding: " padded " has 8 bytes, so 8 accepts it
    // unchanged and 7 refuses it rather than cutting it short. An optional member may be missing,
    // null or blank, but a wrong type, excess length or a NUL byte is still refused.
    const std::vector<Case> cases = {
        {"text", 100, true, " padded "},
        {"text", 8, true, " padded "},
        {"text", 7, false, "invalid_input 422"},
        {"blank", 100, false, " \t\r\n"},
        {"blank", 100, true, "invalid_input 422"},
        {"empty", 100, false, ""},
        {"empty", 100, true, "invalid_input 422"},
        {"null", 100, false, ""},
        {"null", 100, true, "invalid_input 422"},
        {"missing", 100, false, ""},
        {"missing", 100, true, "invalid_input 422"},
        {"number", 100, false, "invalid_input 422"},
        {"flag", 100, false, "invalid_input 422"},
        {"four", 4, true, "abcd"},
        {"four", 3, true, "invalid_input 422"},
        {"nul", 100, false, "invalid_input 422"},
    };
    for (const Case& c : cases) {
        std::string got;
        std::string error =
            outcome([&] { got = ztl::stringField(body, c.name, c.limit, c.required); });
        // Text and errors share one expected column, so the text is compared only when the call
        // succeeded; after a throw `got` is still empty and the error is compared instead.
        EXPECT_EQ(error == "ok" ? got : error, c.expected) << c.name << " " << c.limit;
    }
}

TEST(CheckTime, AcceptsTheYearsOneToNineThousandNineHundredNinetyNine) {
    // Each end of the range is paired with its neighbour one second outside. Zero shows that the
    // epoch is an ordinary time and not a marker for a missing one.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {-62135596800, "ok"},
        {-62135596801, "invalid_input 422"},
        {253402300799, "ok"},
        {253402300800, "invalid_input 422"},
        {0, "ok"},
        {std::numeric_limits<std::int64_t>::min(), "invalid_input 422"},
    };
    for (const auto& [t, expected] : cases)
        EXPECT_EQ(outcome([&] { ztl::checkTime(t); }), expected) << t;
}

TEST(Where, JoinsTheNonEmptyConditions) {
    EXPECT_EQ(ztl::where({}), "");
    EXPECT_EQ(ztl::where({"", ""}), "");
    EXPECT_EQ(ztl::where({"a=1"}), " WHERE a=1");
    // Empty conditions at the front and in the middle must leave neither a stray AND nor a doubled
    // one.
    EXPECT_EQ(ztl::where({"", "a=1", "", "b=?"}), " WHERE a=1 AND b=?");
}

TEST(QueryInt, ReadsStrictIntegersOrFallsBack) {
    ztl::Request request;
    request.query = {{"page", "3"}, {"bad", "3x"}, {"empty", ""}};
    EXPECT_EQ(ztl::queryInt(request, "page", 1), 3);
    EXPECT_EQ(ztl::queryInt(request, "absent", 7), 7);
    EXPECT_EQ(outcome([&] { ztl::queryInt(request, "bad", 1); }), "invalid_input 422");
    // A parameter that is present but empty is an error; the fallback applies only when the name
    // is absent from the query.
    EXPECT_EQ(outcome([&] { ztl::queryInt(request, "empty", 1); }), "invalid_input 422");
}

TEST(Data, IsCompactJsonWithItsStatus) {
    Json::Value value(Json::objectValue);
    // Inserted as b, then a, yet expected as a, then b: JsonCpp keeps object members sorted by
    // key, so the body does not depend on insertion order.
    value["b"] = 2;
    value["a"] = "x";
    ztl::Response response = ztl::data(value, 201);
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(response.body, R"({"a":"x","b":2})");
    EXPECT_EQ(ztl::data(Json::Value(), 200).body, "null");
}

}  // namespace
