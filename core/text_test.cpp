/*
 * Checks the text helpers against tables of inputs and expected results, chosen mostly at the
 * edges of what each helper accepts. Accepted and refused numbers have separate tests, because a
 * refusal is an exception whose code and status are checked too. The tests share no state and can
 * run in any order.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/error.h"

namespace {

TEST(Hex, EncodesLowercaseTwoDigitsPerByte) {
    unsigned char zeros[32] = {};
    // All-zero bytes show that leading zeros are kept: 32 bytes must give 64 digits.
    EXPECT_EQ(ztl::hex(zeros, 32), std::string(64, '0'));
    unsigned char bytes[] = {0xab, 0x01, 0xf0};
    EXPECT_EQ(ztl::hex(bytes, 3), "ab01f0");
}

TEST(Escape, ReplacesTheFiveSpecialCharactersOnly) {
    struct Case {
        std::string in, out;
    };
    // The failing row's input is streamed into the message, since every row reports from the same
    // line.
    for (const auto& c : std::vector<Case>{
             {"<a & 'b'>", "&lt;a &amp; &#39;b&#39;&gt;"},
             {"say \"hi\"", "say &quot;hi&quot;"},
             {"plain text 123", "plain text 123"},
             {"Grüße €", "Grüße €"},
             {"", ""},
         })
        EXPECT_EQ(ztl::escape(c.in), c.out) << c.in;
}

// The lengths 80 and 81 sit on either side of the limit, and "..." shows that only the exact names
// "." and ".." are barred, not dots in general.
TEST(Identifier, AcceptsOnlyPlainNamesOfOneToEightyCharacters) {
    struct Case {
        std::string text;
        bool ok;
    };
    for (const auto& c : std::vector<Case>{
             {"", false},
             {std::string(80, 'a'), true},
             {std::string(81, 'a'), false},
             {".", false},
             {"..", false},
             {"...", true},
             {".hidden", true},
             {"en_US", true},
             {"dark-theme.v2", true},
             {"a/b", false},
             {"a b", false},
             {"naïve", false},
             {"a\\b", false},
         })
        EXPECT_EQ(ztl::identifier(c.text), c.ok) << c.text;
}

TEST(Integer, ParsesTheFullSigned64BitRange) {
    struct Case {
        std::string text;
        std::int64_t value;
    };
    // The row with many leading zeros shows that the range check goes by value and not by the
    // number of digits.
    for (const auto& c : std::vector<Case>{
             {"0", 0},
             {"-0", 0},
             {"007", 7},
             {"42", 42},
             {"-42", -42},
             {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
             {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
             {"00000000000000000000009223372036854775807",
              std::numeric_limits<std::int64_t>::max()},
         })
        EXPECT_EQ(ztl::integer(c.text), c.value) << c.text;
}

TEST(Integer, RefusesEverythingElseWithInvalidInput) {
    // The explicit length 2 keeps the NUL in the last text; built from a plain C string it would
    // be "1", which is valid.
    for (const std::string& text : std::vector<std::string>{
             "", "-", "+5", " 1", "1 ", "1.0", "1e3", "12abc", "0x10", "--1", "9223372036854775808",
             "-9223372036854775809", "99999999999999999999", std::string("1\0", 2)}) {
        try {
            ztl::integer(text);
            // Without this line an accepted text would pass unnoticed. The failure is not fatal,
            // so the remaining texts are still tried.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const ztl::Error& e) {
            EXPECT_STREQ(e.what(), "invalid_input");
            EXPECT_EQ(e.status, 422);
        }
    }
}

}  // namespace
