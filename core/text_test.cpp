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

// Well-formed and malformed sequences side by side: each malformed one is a well-formed
// neighbour pushed just past its boundary.
TEST(WellFormedUtf8, AcceptsOnlyStrictUtf8) {
    struct Case {
        std::string text;
        bool ok;
    };
    for (const auto& c : std::vector<Case>{
             {"", true},
             {"plain ASCII", true},
             {std::string("\0", 1), true},
             {"\x7F", true},
             {"\xC2\x80", true},          // U+0080, the first two-byte character
             {"\xC3\xA4rzte", true},      // Ärzte
             {"\xDF\xBF", true},          // U+07FF
             {"\xE0\xA0\x80", true},      // U+0800, the first three-byte character
             {"\xE2\x82\xAC", true},      // the euro sign
             {"\xED\x9F\xBF", true},      // U+D7FF, just below the surrogates
             {"\xEE\x80\x80", true},      // U+E000, just above them
             {"\xEF\xBF\xBD", true},      // U+FFFD
             {"\xEF\xBF\xBF", true},      // U+FFFF, a noncharacter but well-formed
             {"\xF0\x90\x80\x80", true},  // U+10000, the first four-byte character
             {"\xF0\x9F\x92\xB6", true},  // an emoji
             {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF, the last code point
             {"\xFF", false},             // never a UTF-8 byte
             {"\xFE", false},
             {"\x80", false},  // a continuation byte alone
             {"a\xBF", false},
             {"\xC0\x80", false},                  // overlong NUL
             {"\xC1\xBF", false},                  // overlong U+007F
             {"\xE0\x9F\xBF", false},              // overlong U+07FF
             {"\xF0\x8F\xBF\xBF", false},          // overlong U+FFFF
             {"\xED\xA0\x80", false},              // U+D800, a high surrogate
             {"\xED\xB0\x80", false},              // U+DC00, a lone low surrogate
             {"\xED\xBF\xBF", false},              // U+DFFF
             {"\xED\xA0\xBD\xED\xB2\xA9", false},  // a surrogate pair written as two
             {"\xF4\x90\x80\x80", false},          // U+110000
             {"\xF5\x80\x80\x80", false},          // a lead byte beyond U+10FFFF
             {"\xF8\x88\x80\x80\x80", false},      // the old five-byte form
             {"\xC3", false},                      // truncated at the end
             {"\xE2\x82", false},
             {"\xF0\x9F\x92", false},
             {"\xC3(", false},  // a missing continuation byte
             {"\xE2\x82(", false},
             {"Caf\xE9", false},  // Latin-1 text
         })
        EXPECT_EQ(ztl::wellFormedUtf8(c.text), c.ok) << ::testing::PrintToString(c.text);
}

// One U+FFFD per maximal subpart: the bytes that could still have begun a character.
TEST(RepairedUtf8, ReplacesEachMalformedSequenceByOneReplacementCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string text, repaired;
    };
    for (const auto& c : std::vector<Case>{
             {"", ""},
             {"Gr\xC3\xBC\xC3\x9F"
              "e \xE2\x82\xAC",
              "Gr\xC3\xBC\xC3\x9F"
              "e \xE2\x82\xAC"},
             {"Obst\xFF", "Obst" + r},
             {"\xED\xB0\x80", r + r + r},  // ED allows only 80 to 9F next
             {"\xC0\x80", r + r},
             {"\xE2\x82", r},  // a truncated sequence is one subpart
             {"\xE2\x82x", r + "x"},
             {"\xF0\x9F\x92", r},
             {"\xF4\x90\x80\x80", r + r + r + r},
             {"a\x80\x80"
              "b",
              "a" + r + r + "b"},
             {"Caf\xE9 au lait", "Caf" + r + " au lait"},
         }) {
        EXPECT_EQ(ztl::repairedUtf8(c.text), c.repaired) << ::testing::PrintToString(c.text);
        EXPECT_TRUE(ztl::wellFormedUtf8(ztl::repairedUtf8(c.text)));
    }
}

TEST(FoldForSorting, FoldsCaseAndAccentsOfLatinLetters) {
    struct Case {
        std::string text, key;
    };
    for (const auto& c : std::vector<Case>{
             {"", ""},
             {"Wochenmarkt", "wochenmarkt"},
             {"dm Drogerie", "dm drogerie"},
             {"\xC3\x84rzte", "arzte"},  // Ärzte
             {"Stra\xC3\x9F"
              "e",
              "strasse"},  // Straße
             {"\xC3\x89"
              "cole",
              "ecole"},  // École
             {"Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
              "e",
              "creme brulee"},
             {"\xC3\x86"
              "sir \xC5\x92uvre",
              "aesir oeuvre"},                  // Æsir Œuvre
             {"\xC3\x98l \xC3\x85s", "ol as"},  // Øl Ås
             {"\xC5\x81\xC3\xB3"
              "d\xC5\xBA",
              "lodz"},  // Łódź
             {"\xC4\x8C"
              "esk\xC3\xBD",
              "cesky"},  // Český
             {"\xC3\x9E"
              "ing",
              "thing"},                           // Þing
             {"\xC4\xB2sselmeer", "ijsselmeer"},  // Ĳsselmeer
             {"\xC5\xBF", "s"},                   // long s
             {"3 \xC3\x97 4", "3 \xC3\x97 4"},    // × stays
             {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1",
              "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"},
             {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
              "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
             {"a\xFF"
              "b",
              "a\xEF\xBF\xBD"
              "b"},
         })
        EXPECT_EQ(ztl::foldForSorting(c.text), c.key) << c.text;
}

// Texts that differ only in case fold alike, in every script; accents and other letters stay.
TEST(FoldCase, FoldsCaseInEveryScriptAndKeepsAccents) {
    struct Case {
        const char* text;
        const char* folded;
    };
    const Case cases[] = {
        {"", ""},
        {"Miete", "miete"},
        {"MIETE", "miete"},
        {"\xC3\x84RZTE", "\xC3\xA4rzte"},  // ÄRZTE: ärzte
        {"CAF\xC3\x89", "caf\xC3\xA9"},    // CAFÉ: café, not cafe
        {"Stra\xC3\x9F"
         "e",
         "strasse"},             // Straße
        {"\xE1\xBA\x9E", "ss"},  // capital sharp s
        {"\xCE\xA3\xCE\x8A\xCE\xA3\xCE\xA5\xCE\xA6\xCE\x9F\xCE\xA3",
         "\xCF\x83\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x83"},  // ΣΊΣΥΦΟΣ
        {"\xCF\x83\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82",
         "\xCF\x83\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x83"},  // σίσυφος: final sigma
        {"\xD0\x90\xD0\xA0\xD0\x95\xD0\x9D\xD0\x94\xD0\x90",
         "\xD0\xB0\xD1\x80\xD0\xB5\xD0\xBD\xD0\xB4\xD0\xB0"},  // АРЕНДА
        {"\xC4\xB0", "i\xCC\x87"},                             // İ: i and a combining dot
        {"\xEF\xAC\x81", "fi"},                                // the ligature fi
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},              // Deseret, four bytes
        {"\xC7\x84", "\xC7\x86"},                              // Ǆ
        {"\xC7\x85", "\xC7\x86"},                              // ǅ, its title case
        {"\xC7\x86", "\xC7\x86"},                              // ǆ stays
        {"\xC2\xB5", "\xCE\xBC"},                              // micro sign: mu
        {"3 \xC3\x97 4 % _", "3 \xC3\x97 4 % _"},              // × and the rest stay
        {"a\xFF"
         "B",
         "a\xEF\xBF\xBD"
         "b"},  // malformed: U+FFFD
    };
    for (const Case& c : cases) EXPECT_EQ(ztl::foldCase(c.text), c.folded) << c.text;
}

// Folding what is folded changes nothing: a table entry that sent a letter to the wrong
// place would show here, for the one code point it concerns.
TEST(FoldCase, IsStableForEveryCodePoint) {
    std::string text;
    std::string once;
    std::string twice;
    for (char32_t code = 0; code < 0x110000; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        text.clear();
        if (code < 0x80) {
            text.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (code >> 6)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | (code >> 12)));
            text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | (code >> 18)));
            text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        ztl::foldCase(text, once);
        ztl::foldCase(once, twice);
        ASSERT_TRUE(ztl::wellFormedUtf8(once)) << std::hex << static_cast<std::uint32_t>(code);
        ASSERT_EQ(once, twice) << std::hex << static_cast<std::uint32_t>(code);
    }
}

// Each name sorts before the next one; the table is in the order a person expects.
TEST(CompareNames, OrdersNamesAsPeopleExpect) {
    const std::vector<std::string> ordered = {
        "",
        "1. FC",
        "Apfel",
        "apfel",
        "\xC3\x84pfel",  // Äpfel: beside Apfel, after the plain spellings
        "\xC3\x84rzte",  // Ärzte
        "Baum",
        "dm Drogerie",
        "\xC3\x89"
        "cole",  // École
        "Eule",
        "Stra\xC3\x9F"
        "e",  // Straße: spelled out as strasse
        "Strasser",
        "Wochenmarkt",
        "Zoo",
        "\xC5\xBB"
        "ubr\xC3\xB3wka",                            // Żubrówka
        "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1",  // Greek follows Latin
    };
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        EXPECT_EQ(ztl::compareNames(ordered[i], ordered[i]), 0) << ordered[i];
        for (std::size_t k = i + 1; k < ordered.size(); ++k) {
            EXPECT_LT(ztl::compareNames(ordered[i], ordered[k]), 0)
                << ordered[i] << " before " << ordered[k];
            EXPECT_GT(ztl::compareNames(ordered[k], ordered[i]), 0)
                << ordered[k] << " after " << ordered[i];
        }
    }
}

}  // namespace
