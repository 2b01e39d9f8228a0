#include "core/json.h"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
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

// Containers are written without the library's stream writer: for every shape of value the
// text must be the writer's, byte for byte (random trees of every kind of value, names and
// texts with escapes, non-ASCII and empty ones, empty containers).
TEST(Json, ContainersAreWrittenAsTheStreamWriterWritesThem) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    const std::vector<std::string> texts = {"",
                                            "a",
                                            "Miete",
                                            "Grüße",
                                            "日本語",
                                            "😀",
                                            "\"q\"",
                                            "back\\slash",
                                            "tab\tnew\nline",
                                            "\x01\x1f\x7f",
                                            std::string("nul\0inside", 10),
                                            "/"};
    std::mt19937_64 random(7);
    std::function<Json::Value(int)> tree = [&](int depth) -> Json::Value {
        switch (random() % (depth > 3 ? 7 : 9)) {
            case 0:
                return Json::Value();
            case 1:
                return Json::Value(random() % 2 == 0);
            case 2:
                return Json::Value(static_cast<Json::Int64>(random()));
            case 3:
                return Json::Value(static_cast<Json::UInt64>(random()));
            case 4:
                return Json::Value(static_cast<double>(random() % 1000000) / 100.0);
            case 5:
                return Json::Value(std::ldexp(static_cast<double>(random() % 99999),
                                              static_cast<int>(random() % 200) - 100));
            case 6:
                return Json::Value(texts[random() % texts.size()]);
            case 7: {
                Json::Value array(Json::arrayValue);
                for (int i = static_cast<int>(random() % 4); i > 0; --i)
                    array.append(tree(depth + 1));
                return array;
            }
            default: {
                Json::Value object(Json::objectValue);
                for (int i = static_cast<int>(random() % 5); i > 0; --i)
                    object[texts[random() % texts.size()] + std::to_string(random() % 3)] =
                        tree(depth + 1);
                return object;
            }
        }
    };
    for (int i = 0; i < 3000; ++i) {
        const Json::Value value = tree(0);
        std::ostringstream expected;
        std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter())->write(value, &expected);
        ASSERT_EQ(ztl::json(value), expected.str());
    }
    EXPECT_EQ(ztl::json(Json::Value(Json::objectValue)), "{}");
    EXPECT_EQ(ztl::json(Json::Value(Json::arrayValue)), "[]");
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

// The appenders write a value's text without building the value, for the listings; each must
// give exactly what the writer gives for the value inside an array.
TEST(Json, AppendersWriteWhatTheWriterWrites) {
    auto inArray = [](const Json::Value& value) {
        Json::Value array(Json::arrayValue);
        array.append(value);
        const std::string text = ztl::json(array);
        return text.substr(1, text.size() - 2);
    };
    std::vector<std::string> texts = {"",
                                      "Rent",
                                      "Grüße",
                                      "日本語",
                                      "😀",
                                      "a\"b\\c/d",
                                      "\b\f\n\r\t",
                                      "\x7f",
                                      "\xc3\x28",
                                      "\xff\xfe",
                                      "ok\xe2\x82",
                                      "\xed\xa0\x80",
                                      std::string("nul\0inside", 10),
                                      "\xf4\x90\x80\x80"};
    for (int byte = 0; byte < 256; ++byte) texts.push_back(std::string(1, static_cast<char>(byte)));
    for (const std::string& text : texts) {
        std::string out = "x";
        ztl::appendJsonText(out, text);
        EXPECT_EQ(out, "x" + inArray(Json::Value(text.data(), text.data() + text.size())))
            << testing::PrintToString(text);
    }
    for (std::int64_t number :
         {std::int64_t{0}, std::int64_t{-1}, std::int64_t{980}, std::int64_t{9223372036854775807},
          std::int64_t{-9223372036854775807 - 1}}) {
        std::string out;
        ztl::appendJsonInteger(out, number);
        EXPECT_EQ(out, inArray(Json::Value(static_cast<Json::Int64>(number))));
    }
    for (double number :
         {0.0, -0.0, 0.1, 0.5, 3.0, 12.5, 1e15, 1e16, 1e-7, 123456789.123, -42.42, 1e300, 5e-324,
          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        std::string out;
        ztl::appendJsonReal(out, number);
        EXPECT_EQ(out, inArray(Json::Value(number))) << number;
    }
    std::string out;
    ztl::appendJsonReal(out, 0.1);
    ztl::appendJsonReal(out, -0.0);
    ztl::appendJsonReal(out, 1e15);
    EXPECT_EQ(out, "0.10000000000000001-0.01000000000000000.0");
}

// Reals are written without printf; the text must still be the writer's for every double:
// amounts to the cent of every size, the doubles beside each power of ten (where the first
// digit moves), ties of the 17th digit, and random bit patterns of every exponent.
TEST(Json, RealsAreWrittenAsTheWriterWritesThem) {
    std::vector<double> numbers;
    std::mt19937_64 random(20261231);
    for (int i = 0; i < 20000; ++i) {
        const auto cents = static_cast<std::int64_t>(random() % 100000000000ULL);
        numbers.push_back(static_cast<double>(cents) / 100.0);
        numbers.push_back(-static_cast<double>(cents % 100000) / 100.0);
    }
    for (int power = -30; power <= 30; ++power) {
        const double ten = std::pow(10.0, power);
        for (double near : {ten, std::nextafter(ten, 0.0), std::nextafter(ten, 1e300)})
            numbers.insert(numbers.end(), {near, -near, near * 9.99999999999999, near * 1.5});
    }
    for (double tie : {0.5, 2.5, 1e16 + 2, 12345678901234565.0, 9999999999999999.0,
                       99999999999999995.0, 1e-4, 0.00010000000000000005, 123.45678901234567})
        numbers.push_back(tie);
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t bits = random();
        double number = 0;
        std::memcpy(&number, &bits, sizeof number);
        if (std::isfinite(number)) numbers.push_back(number);
    }
    Json::Value array(Json::arrayValue);
    std::string ours = "[";
    for (double number : numbers) {
        array.append(number);
        if (ours.size() > 1) ours.push_back(',');
        ztl::appendJsonReal(ours, number);
    }
    ours.push_back(']');
    const std::string expected = ztl::json(array);
    if (ours == expected) return;
    // Name the first few numbers written differently.
    int differing = 0;
    for (double number : numbers) {
        std::string out;
        ztl::appendJsonReal(out, number);
        Json::Value one(Json::arrayValue);
        one.append(number);
        const std::string writer = ztl::json(one);
        if ("[" + out + "]" != writer && ++differing <= 10)
            ADD_FAILURE() << out << " written where the writer writes " << writer;
    }
    FAIL() << differing << " numbers written differently";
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

// Every string the reader gives back, member names included, is well-formed UTF-8: raw bytes
// and escapes are checked after decoding.
TEST(ParseJson, RefusesTextThatIsNotUtf8) {
    struct Case {
        std::string text;
        bool ok;
    };
    for (const Case& c : std::vector<Case>{
             {"{\"name\":\"Gr\xC3\xBC\xC3\x9F"
              "e\"}",
              true},
             {"{\"name\":\"\\u00e4\\u20ac\"}", true},
             {"{\"name\":\"\\ud83d\\udcb6\"}", true},  // an escaped surrogate pair
             {"{\"name\":\"\xF0\x9F\x92\xB6\"}", true},
             {"{\"name\":\"Obst\xFF\"}", false},
             {"{\"Obst\xFF\":\"x\"}", false},
             {"{\"name\":\"\xED\xB0\x80\"}", false},  // a raw lone surrogate
             {"{\"name\":\"\\udc00\"}", false},       // an escaped lone low surrogate
             {"{\"name\":\"\\udc00\\ud83d\"}", false},
             {"{\"name\":\"\\ud800\"}", false},  // an escaped lone high surrogate
             {"{\"name\":\"\\ud800x\"}", false},
             {"{\"\\udfff\":1}", false},
             {"{\"name\":\"\xC0\xAF\"}", false},          // overlong
             {"{\"name\":\"\xF4\x90\x80\x80\"}", false},  // above U+10FFFF
             {"{\"name\":\"\xE2\x82\"}", false},          // truncated
             {"{\"rows\":[{\"category\":\"\xFF\"}]}", false},
             {"{\"a\":{\"b\":[\"ok\",\"\\udc00\"]}}", false},
         }) {
        try {
            const Json::Value value = ztl::parseJson(c.text);
            EXPECT_TRUE(c.ok) << "accepted: " << ::testing::PrintToString(c.text);
        } catch (const ztl::Error& e) {
            EXPECT_FALSE(c.ok) << "refused: " << ::testing::PrintToString(c.text);
            EXPECT_STREQ(e.what(), "invalid_input");
            EXPECT_EQ(e.status, 400);
        }
    }
}

// Text stored before input was checked still gives UTF-8 answers.
TEST(Json, WritesMalformedTextAsReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    Json::Value row(Json::objectValue);
    row["name"] = "Obst\xFF";
    row["note\xC0"] = "\xED\xB0\x80";
    row["fine"] =
        "Gr\xC3\xBC\xC3\x9F"
        "e";
    Json::Value rows(Json::arrayValue);
    rows.append(row);
    const std::string expected =
        "[{\"fine\":\"Gr\xC3\xBC\xC3\x9F"
        "e\",\"name\":\"Obst" +
        r + "\",\"note" + r + "\":\"" + r + r + r + "\"}]";
    EXPECT_EQ(ztl::json(rows), expected);
    EXPECT_EQ(ztl::json(Json::Value("\xFF")), "\"" + r + "\"");
    EXPECT_EQ(rows[0]["name"].asString(), "Obst\xFF") << "the value written stays unchanged";

    ztl::repairText(rows);
    EXPECT_EQ(rows[0]["name"].asString(), "Obst" + r);
    EXPECT_EQ(rows[0]["note" + r].asString(), r + r + r);
    EXPECT_FALSE(rows[0].isMember("note\xC0"));
    EXPECT_EQ(ztl::json(rows), expected);
}

}  // namespace
