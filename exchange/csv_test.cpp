#include "exchange/csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/error.h"

namespace ztl {
namespace {

TEST(CsvField, QuotesStringsAndGuardsFormulaLikeText) {
    struct Case {
        Json::Value value;
        std::string field;
    };
    const std::vector<Case> cases = {
        {Json::Value(), ""},
        {Json::Value(""), "\"\""},
        {Json::Value("plain"), "\"plain\""},
        {Json::Value("say \"hi\""), "\"say \"\"hi\"\"\""},
        {Json::Value("a,b\r\nc"), "\"a,b\r\nc\""},
        {Json::Value("=SUM(A1)"), "\"'=SUM(A1)\""},
        {Json::Value("+1"), "\"'+1\""},
        {Json::Value("-"), "\"'-\""},
        {Json::Value("@cmd"), "\"'@cmd\""},
        {Json::Value(" -5"), "\"' -5\""},
        {Json::Value(" \r\n\t=x"), "\"' \r\n\t=x\""},
        {Json::Value("\tx"), "\"'\tx\""},
        {Json::Value("\nx"), "\"'\nx\""},
        {Json::Value("\rx"), "\"'\rx\""},
        {Json::Value("\t"), "\"'\t\""},
        // Blanks alone, or a sign further in, are harmless.
        {Json::Value("   "), "\"   \""},
        {Json::Value(" \t\n"), "\" \t\n\""},
        {Json::Value("a=b"), "\"a=b\""},
        {Json::Value("'=x"), "\"'=x\""},
        {Json::Value("=\"x\""), "\"'=\"\"x\"\"\""},
        {Json::Value("Grüße €"), "\"Grüße €\""},
        {Json::Value(Json::Int64{-42}), "-42"},
        {Json::Value(Json::Int64{1000000000000000}), "1000000000000000"},
        {Json::Value(12.5), "12.5"},
        {Json::Value(0.1), "0.1"},
        {Json::Value(true), "true"},
        {Json::Value(false), "false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(csvField(c.value), c.field) << testing::PrintToString(c.value.toStyledString());
}

// A real number is written with the fewest digits that read back as the same double, never
// longer than typed.
TEST(CsvField, RealsReadBackAsTheSameDoubleWithTheFewestDigits) {
    struct Case {
        double value;
        std::string field;
    };
    const std::vector<Case> cases = {
        {1234.56, "1234.56"},
        {0.1, "0.1"},
        {-0.5, "-0.5"},
        {123456789012.34, "123456789012.34"},
        {1e12, "1000000000000"},
        {100000.0, "100000"},
        {-3.0, "-3"},
        {0.0, "0"},
        {-0.0, "-0"},
        {1e-6, "0.000001"},
        {1e-7, "1e-07"},
        {999999999999999.9, "999999999999999.9"},
        {1e15, "1e+15"},
        {1e20, "1e+20"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {0.30000000000000004, "0.30000000000000004"},  // 0.1 + 0.2 is not 0.3
    };
    for (const Case& c : cases) {
        const std::string field = csvField(Json::Value(c.value));
        EXPECT_EQ(field, c.field) << c.value;
        EXPECT_EQ(std::strtod(field.c_str(), nullptr), c.value) << field;
        EXPECT_EQ(std::signbit(std::strtod(field.c_str(), nullptr)), std::signbit(c.value))
            << field;
    }
}

TEST(CsvText, HeaderThenOneLinePerRowEachEndingInCrLf) {
    Json::Value columns(Json::arrayValue);
    for (const char* name : {"id", "name", "note"}) columns.append(name);
    Json::Value rows(Json::arrayValue);
    Json::Value row;
    row["id"] = 7;
    row["name"] = Json::Value();
    row["note"] = "x";
    rows.append(row);
    Json::Value partial;  // lacks "note"
    partial["id"] = 8;
    partial["name"] = "-1";
    rows.append(partial);

    EXPECT_EQ(csvText(columns, rows), "\"id\",\"name\",\"note\"\r\n7,,\"x\"\r\n8,\"'-1\",\r\n");
    EXPECT_EQ(csvText(columns, Json::Value(Json::arrayValue)), "\"id\",\"name\",\"note\"\r\n");
}

TEST(CsvText, StopsPastEightMebibytes) {
    Json::Value columns(Json::arrayValue);
    columns.append("text");
    struct Case {
        std::size_t lines;
        std::size_t length;  // of each text
        bool fits;
    };
    // Each line is the text, two quotation marks and CR LF; the header line takes 8 bytes.
    const std::size_t limit = 8388608;
    const std::vector<Case> cases = {
        {1, limit - 8 - 4, true},
        {1, limit - 8 - 3, false},
        {1000, 8000, true},
        {1100, 8000, false},
    };
    for (const Case& c : cases) {
        Json::Value rows(Json::arrayValue);
        Json::Value row;
        row["text"] = std::string(c.length, 'x');
        for (std::size_t i = 0; i < c.lines; ++i) rows.append(row);
        std::string got = "ok";
        try {
            const std::string text = csvText(columns, rows);
            EXPECT_LE(text.size(), limit);
        } catch (const Error& e) {
            got = std::string(e.what()) + " " + std::to_string(e.status);
        }
        EXPECT_EQ(got, c.fits ? "ok" : "narrow_filters 422") << c.lines << " x " << c.length;
    }
}

}  // namespace
}  // namespace ztl
