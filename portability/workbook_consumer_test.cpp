// LibreOffice opens the workbooks we write and saves them as CSV; every cell must come back
// as our own CSV of the same rows has it. This needs LibreOffice's Calc (scripts/install-deps
// brings it); one LibreOffice start converts both workbooks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/testing.h"
#include "portability/csv.h"
#include "portability/spreadsheet.h"

namespace ztl {
namespace {

// LibreOffice's CSV writer: comma, quotation mark, UTF-8, cell contents as stored (not as
// shown), no formulas.
constexpr const char* csvFilter =
    "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false";

struct Field {
    std::string text;
    bool quoted = false;
};
using Grid = std::vector<std::vector<Field>>;

// Reads CSV with quoted fields that may hold separators, quotation marks and line breaks;
// lines end in LF or CR LF.
Grid parseCsv(const std::string& text) {
    Grid grid;
    std::vector<Field> line;
    Field field;
    std::size_t i = 0;
    auto endField = [&] {
        line.push_back(field);
        field = Field();
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"' && field.text.empty() && !field.quoted) {
            field.quoted = true;
            for (++i; i < text.size(); ++i) {
                if (text[i] != '"') {
                    field.text += text[i];
                } else if (i + 1 < text.size() && text[i + 1] == '"') {
                    field.text += '"';
                    ++i;
                } else {
                    break;
                }
            }
            ++i;
        } else if (c == ',') {
            endField();
            ++i;
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            endField();
            grid.push_back(line);
            line.clear();
            i += c == '\r' ? 2 : 1;
        } else {
            field.text += c;
            ++i;
        }
    }
    if (!line.empty() || !field.text.empty()) {
        endField();
        grid.push_back(line);
    }
    return grid;
}

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A spreadsheet shows a number to 15 significant digits, and minus zero as 0.
std::string shown(const std::string& number) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", std::strtod(number.c_str(), nullptr) + 0.0);
    return buffer;
}

// Whether our unquoted CSV field is a number; reals may have neither a point nor an exponent
// ("-0", "100").
bool isNumber(const std::string& field) {
    char* end = nullptr;
    std::strtod(field.c_str(), &end);
    return !field.empty() && end == field.c_str() + field.size();
}

// Whether LibreOffice's cell `theirs` holds what a spreadsheet reads from the field `ours` of
// our CSV: a string without the apostrophe that keeps formulas from running (no fixture text
// starts with an apostrophe of its own); a number as a spreadsheet shows it; anything
// else exactly as written. LibreOffice reads a CR LF inside an XLSX text as a line feed alone.
std::string sameCell(const Field& ours, const Field& theirs, bool xlsx) {
    std::string expected = ours.text;
    std::string got = theirs.text;
    if (ours.quoted) {
        if (!expected.empty() && expected[0] == '\'') expected.erase(0, 1);
        for (std::size_t at; xlsx && (at = expected.find("\r\n")) != std::string::npos;)
            expected.erase(at, 1);
    } else if (!ours.quoted && isNumber(expected)) {
        expected = shown(expected);
        got = shown(got);
    }
    if (got == expected) return "";
    return "LibreOffice has " + testing::PrintToString(theirs.text) + ", our CSV " +
           testing::PrintToString(ours.text);
}

Json::Value fixtureColumns() {
    Json::Value columns(Json::arrayValue);
    for (const char* name : {"id", "text", "amount", "big", "note"}) columns.append(name);
    return columns;
}

Json::Value fixtureRows() {
    const std::vector<std::string> texts = {
        "=SUM(A1)",
        "=1+1",
        "+49 30 1234",
        "-",
        " -5",
        "@home",
        "\ttab first",
        "two  spaces  and a trailing one ",
        "  leading",
        "   ",
        "multi\nline\ntext",
        "ends with a break\n",
        "windows\r\nline",
        "tab\tinside",
        "Grüße € 😀 日本語 עברית",
        "a,b \"quoted\" 'single' <tag> & amp;",
        "_x0041_ and _x0041_x0042_",
        "",
        "0012",
        "1e5",
        "12.50",
        "1/2",
        "TRUE",
        "#REF!",
        std::string(5000, 'w'),
    };
    Json::Value rows(Json::arrayValue);
    Json::Int64 id = 0;
    for (const std::string& text : texts) {
        Json::Value row;
        row["id"] = ++id;
        row["text"] = text;
        row["amount"] = 0.1 * static_cast<double>(id);
        row["big"] = Json::Int64{1000000000000000} + id * 1111;
        row["note"] = id % 3 == 0 ? Json::Value() : Json::Value("n" + std::to_string(id));
        rows.append(row);
    }
    struct Numbers {
        Json::Value amount, big;
    };
    const std::vector<Numbers> numbers = {
        {Json::Value(12.5), Json::Value(Json::Int64{999999999999999})},
        {Json::Value(-3.0), Json::Value(Json::Int64{-999999999999999})},
        {Json::Value(-0.0), Json::Value(Json::Int64{-1000000000000000})},
        {Json::Value(1e300), Json::Value(Json::Int64{9007199254740993})},
        {Json::Value(-1.5e-7), Json::Value(std::numeric_limits<Json::Int64>::max())},
        {Json::Value(Json::Int64{0}), Json::Value(std::numeric_limits<Json::Int64>::min())},
        {Json::Value(true), Json::Value(false)},
    };
    for (const Numbers& n : numbers) {
        Json::Value row;
        row["id"] = ++id;
        row["amount"] = n.amount;
        row["big"] = n.big;
        row["note"] = "last";
        rows.append(row);  // no "text": an empty cell
    }
    return rows;
}

TEST(WorkbookConsumer, LibreOfficeReadsTheCellsOfOurCsv) {
    const std::string soffice = "soffice";
    ASSERT_EQ(std::system("command -v soffice >/dev/null"), 0)
        << "LibreOffice (soffice) is missing: scripts/install-deps installs it";

    fixtures::TemporaryDirectory dir;
    const Json::Value columns = fixtureColumns();
    const Json::Value rows = fixtureRows();
    const Grid ours = parseCsv(csvText(columns, rows));
    ASSERT_EQ(ours.size(), rows.size() + 1);
    for (const char* format : {"xlsx", "ods"})
        writeAll(dir / (std::string("from-") + format + "." + format),
                 spreadsheet(format, "fixture", columns, rows).body);

    // A private home and profile, so that the test neither reads nor disturbs anyone's
    // LibreOffice; "timeout" bounds a LibreOffice that hangs.
    std::filesystem::create_directory(dir / "home");
    const std::string d = dir.path().string();
    const std::string command = "cd '" + d + "' && HOME='" + d + "/home' timeout 300 " + soffice +
                                " -env:UserInstallation=file://" + d +
                                "/profile --headless --norestore --nolockcheck --convert-to '" +
                                csvFilter + "' --outdir '" + d +
                                "/out' from-xlsx.xlsx from-ods.ods >'" + d + "/log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readAll(dir / "log");

    for (const char* format : {"xlsx", "ods"}) {
        SCOPED_TRACE(format);
        const std::filesystem::path converted =
            dir / "out" / (std::string("from-") + format + ".csv");
        ASSERT_TRUE(std::filesystem::exists(converted)) << readAll(dir / "log");
        const Grid theirs = parseCsv(readAll(converted));
        ASSERT_EQ(theirs.size(), ours.size());
        for (std::size_t r = 0; r < ours.size(); ++r) {
            ASSERT_EQ(theirs[r].size(), ours[r].size()) << "row " << r;
            for (std::size_t c = 0; c < ours[r].size(); ++c)
                EXPECT_EQ(sameCell(ours[r][c], theirs[r][c], format == std::string("xlsx")), "")
                    << "row " << r << ", column " << columns[static_cast<int>(c)].asString();
        }
    }
}

}  // namespace
}  // namespace ztl
