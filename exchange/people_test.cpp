#include "exchange/people.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "exchange/csv.h"

namespace ztl {
namespace {

Notation notation(const char* locale, const char* dayPattern, const char* decimalMark) {
    return notationFor(locale,
                       {{"export.day_pattern", dayPattern}, {"export.decimal_mark", decimalMark}});
}

const Notation german = notation("de_DE", "DD.MM.YYYY", ",");
const Notation english = notation("en_US", "MM/DD/YYYY", ".");

// 2026-12-10 00:00 UTC: day and month cannot be mistaken for each other.
constexpr Json::Int64 tenthOfDecember = 1796860800;

TEST(Notation, ReadsTheLanguagesPatternOrFallsBackToIsoDays) {
    struct Case {
        const char* pattern;
        const char* mark;
        std::string day;  // 10 December 2026
        char decimalMark;
    };
    const std::vector<Case> cases = {
        {"DD.MM.YYYY", ",", "10.12.2026", ','},
        {"MM/DD/YYYY", ".", "12/10/2026", '.'},
        {"DD/MM/YYYY", ",", "10/12/2026", ','},
        {"YYYY-MM-DD", ".", "2026-12-10", '.'},
        // A pattern or mark the server cannot follow is never half followed.
        {"TT.MM.JJJJ", ";", "2026-12-10", '.'},
        {"DD.MM/YYYY", "", "2026-12-10", '.'},
        {"DD.DD.YYYY", ",,", "2026-12-10", '.'},
        {"DD.MM.YY", ",", "2026-12-10", ','},
        {"DD MM YYYY", ",", "2026-12-10", ','},
        {"DD.MM.YYYY.", ",", "2026-12-10", ','},
        {"", ",", "2026-12-10", ','},
    };
    for (const Case& c : cases) {
        const Notation n = notation("xx_YY", c.pattern, c.mark);
        EXPECT_EQ(dayText(*utcDay(Json::Value(tenthOfDecember)), n), c.day) << c.pattern;
        EXPECT_EQ(n.decimalMark, c.decimalMark) << c.mark;
    }
    EXPECT_EQ(german.language, "de");
    EXPECT_EQ(german.country, "DE");
    EXPECT_EQ(notationFor("plain", {}).language, "");
}

TEST(Notation, DaysAreUtcDaysOfTheLedgersYears) {
    struct Case {
        Json::Value value;
        std::string day;  // "" for no day at all
    };
    const std::vector<Case> cases = {
        {Json::Value(tenthOfDecember), "2026-12-10"},
        {Json::Value(tenthOfDecember + 86399), "2026-12-10"},
        {Json::Value(Json::Int64{0}), "1970-01-01"},
        {Json::Value(Json::Int64{-1}), "1969-12-31"},
        {Json::Value(Json::Int64{951782400}), "2000-02-29"},
        {Json::Value(Json::Int64{-62135596800}), "0001-01-01"},
        {Json::Value(Json::Int64{253402300799}), "9999-12-31"},
        {Json::Value(Json::Int64{-62135596801}), ""},
        {Json::Value(Json::Int64{253402300800}), ""},
        {Json::Value(1796860800.5), ""},
        {Json::Value("1796860800"), ""},
        {Json::Value(true), ""},
        {Json::Value(), ""},
    };
    for (const Case& c : cases) {
        const auto day = utcDay(c.value);
        EXPECT_EQ(day ? isoDay(*day) : "", c.day) << c.value.toStyledString();
    }
}

TEST(Notation, TextsOfEachKind) {
    struct Case {
        Json::Value value;
        CellKind kind;
        std::string german, english;
    };
    const std::vector<Case> cases = {
        {Json::Value(tenthOfDecember), CellKind::day, "10.12.2026", "12/10/2026"},
        {Json::Value(1234.5), CellKind::money, "1234,50", "1234.50"},
        {Json::Value(Json::Int64{980}), CellKind::money, "980,00", "980.00"},
        {Json::Value(0.1 + 0.2), CellKind::money, "0,30", "0.30"},
        {Json::Value(-0.5), CellKind::money, "-0,50", "-0.50"},
        {Json::Value(-0.0), CellKind::money, "0,00", "0.00"},
        {Json::Value(-0.004), CellKind::money, "0,00", "0.00"},
        {Json::Value(1e12), CellKind::money, "1000000000000,00", "1000000000000.00"},
        {Json::Value(2.5), CellKind::plain, "2,5", "2.5"},
        {Json::Value(Json::Int64{3}), CellKind::plain, "3", "3"},
        {Json::Value(true), CellKind::plain, "true", "true"},
        // Stored values that are not what the column holds are shown as they are.
        {Json::Value("soon"), CellKind::day, "soon", "soon"},
        {Json::Value(1.5), CellKind::day, "1,5", "1.5"},
        {Json::Value("n/a"), CellKind::money, "n/a", "n/a"},
        {Json::Value(), CellKind::money, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(peopleText(c.value, c.kind, german), c.german) << c.value.toStyledString();
        EXPECT_EQ(peopleText(c.value, c.kind, english), c.english) << c.value.toStyledString();
    }
}

std::vector<PeopleColumn> fixtureColumns(bool german) {
    return {{"date", german ? "Datum" : "Date", CellKind::day},
            {"amount", german ? "Betrag" : "Amount", CellKind::money},
            {"id_account_label", german ? "Konto" : "Account", CellKind::plain},
            {"name", "Name", CellKind::plain},
            {"interval_count", german ? "Alle" : "Every", CellKind::plain}};
}

Json::Value fixtureRows() {
    Json::Value rows(Json::arrayValue);
    Json::Value first;
    first["date"] = tenthOfDecember;
    first["amount"] = 1234.5;
    first["id_account_label"] = "Haushalt; \"Giro\"";
    first["name"] = "=SUM(A1)";
    first["interval_count"] = 2.5;
    rows.append(first);
    Json::Value second;  // nothing stored but a name, on two lines, beyond ASCII
    second["name"] = "Grüße,\r\nZoë €";
    rows.append(second);
    return rows;
}

TEST(PeopleCsv, TitlesDaysAndAmountsInTheReadersLanguage) {
    struct Case {
        const char* language;
        Notation notation;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"German: semicolons beside decimal commas", german,
         "\xEF\xBB\xBF\"Datum\";\"Betrag\";\"Konto\";\"Name\";\"Alle\"\r\n"
         "10.12.2026;1234,50;\"Haushalt; \"\"Giro\"\"\";\"'=SUM(A1)\";2,5\r\n"
         ";;;\"Grüße,\r\nZoë €\";\r\n"},
        {"English: commas", english,
         "\xEF\xBB\xBF\"Date\",\"Amount\",\"Account\",\"Name\",\"Every\"\r\n"
         "12/10/2026,1234.50,\"Haushalt; \"\"Giro\"\"\",\"'=SUM(A1)\",2.5\r\n"
         ",,,\"Grüße,\r\nZoë €\",\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            peopleCsvText(fixtureColumns(c.notation.decimalComma()), fixtureRows(), c.notation),
            c.text)
            << c.language;
    // A header that reads as a formula is guarded like any other text.
    EXPECT_EQ(peopleCsvText({{"x", "=x", CellKind::plain}}, Json::arrayValue, english),
              "\xEF\xBB\xBF\"'=x\"\r\n");
}

TEST(PeopleCsv, StopsPastEightMebibytes) {
    Json::Value rows(Json::arrayValue);
    Json::Value row;
    row["name"] = std::string(1 << 20, 'x');
    for (int i = 0; i < 8; ++i) rows.append(row);
    const std::vector<PeopleColumn> columns = {{"name", "Name", CellKind::plain}};
    EXPECT_THROW(peopleCsvText(columns, rows, german), Error);
    rows.resize(7);
    EXPECT_NO_THROW(peopleCsvText(columns, rows, german));
}

}  // namespace
}  // namespace ztl
