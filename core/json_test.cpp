/*
 * Pins down the exact text json writes and which request bodies parseJson takes. The writing tests
 * compare whole strings, so a change of key order, spacing or number format shows up. The parsing
 * tests run one list of accepted and one of refused texts, and each refusal must carry the same
 * code and status.
 */
#include "core/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"

namespace {

TEST(Json, WritesCompactSortedUtf8) {
    Json::Value value(Json::objectValue);
    value["b"] = 1;
    value["a"] = "Grüße";
    value["c"] = Json::Value(Json::arrayValue);
    value["c"].append(true);
    value["c"].append(Json::Value());
    EXPECT_EQ(ztl::json(value), "{\"a\":\"Grüße\",\"b\":1,\"c\":[true,null]}");
}

TEST(Json, WritesScalarsAsInsideAContainer) {
    struct Case {
        Json::Value value;
        std::string text;
    };
    // The lowest Int64 is written as -9223372036854775807 - 1 because 9223372036854775808 does not
    // fit a signed 64-bit literal. Doubles are expected with up to 17 significant digits, which is
    // why 0.1 gives 0.10000000000000001, and 3.0 keeps its ".0" so it still reads as a real.
    const std::vector<Case> cases = {
        {Json::Value(), "null"},
        {Json::Value(true), "true"},
        {Json::Value(Json::Int64{-9223372036854775807 - 1}), "-9223372036854775808"},
        {Json::Value(Json::UInt64{18446744073709551615u}), "18446744073709551615"},
        {Json::Value(12.5), "12.5"},
        {Json::Value(0.1), "0.10000000000000001"},
        {Json::Value(3.0), "3.0"},
        {Json::Value(-0.0), "-0.0"},
        {Json::Value(1e20), "1e+20"},
        {Json::Value("a\"b"), "\"a\\\"b\""},
    };
    // json writes a bare number, boolean or null through its own switch but an array through the
    // stream writer. Comparing both outputs keeps the two paths from drifting apart.
    for (const Case& c : cases) {
        EXPECT_EQ(ztl::json(c.value), c.text);
        Json::Value array(Json::arrayValue);
        array.append(c.value);
        EXPECT_EQ(ztl::json(array), "[" + c.text + "]");
    }
}

TEST(ParseJson, AcceptsObjects) {
    for (const std::string text :
         {"{}", " {\"a\": 1} \n", "{\"a\": [1, 2,], }", "\xEF\xBB\xBF{\"a\":1}",
          "{\"a\": \"x // not a comment\"}", "{\"a\": \"quote \\\" /* still text */\"}"})
        EXPECT_TRUE(ztl::parseJson(text).isObject()) << text;
    EXPECT_EQ(ztl::parseJson("{\"a\":\"x // y\"}")["a"].asString(), "x // y");
}

TEST(ParseJson, RefusesEverythingElseWith400) {
    // 2000 levels exceed JsonCpp's nesting limit, where the reader throws its own exception;
    // parseJson must turn that into the ordinary refusal.
    std::string deep = std::string(2000, '[') + std::string(2000, ']');
    for (const std::string& text : std::vector<std::string>{
             "",
             "[]",
             "1",
             "\"text\"",
             "null",
             "{\"a\":1,\"a\":2}",
             "{} x",
             "{}{}",
             "{\"a\":1 // comment\n}",
             "{\"a\":1 /* comment */}",
             "// lead\n{}",
             "{\"a\":1} // tail",
             "{'a':1}",
             "{1:2}",
             "{\"a\":NaN}",
             "{\"a\":[1,,2]}",
             "{\"a\":",
             deep,
             "{\"a\":" + deep + "}",
         }) {
        try {
            ztl::parseJson(text);
            // ADD_FAILURE lets the loop go on to the remaining texts, where FAIL would leave the
            // test at the first one accepted.
            ADD_FAILURE() << "accepted: " << text.substr(0, 40);
        } catch (const ztl::Error& e) {
            EXPECT_STREQ(e.what(), "invalid_input");
            EXPECT_EQ(e.status, 400);
        }
    }
}

}  // namespace
