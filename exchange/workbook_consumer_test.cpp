// LibreOffice opens the workbooks we write and saves them as CSV; every cell must come back
// as our own CSV of the same rows has it. This needs LibreOffice's Calc (scripts/install-deps
// brings it); one LibreOffice start converts both workbooks.
//
// The files for people are opened by a LibreOffice set to the reader's locale, as a
// household's would be, and saved as HTML, whose cells carry the value LibreOffice read and its
// number format beside the text it shows: days must be days, amounts numbers shown with two
// decimals, titles and texts as the export page shows them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/testing.h"
#include "exchange/csv.h"
#include "exchange/people.h"
#include "exchange/spreadsheet.h"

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

// --- files for people ---

// One cell of LibreOffice's HTML: the text it shows, and for a number or day the value it
// holds (in the locale's notation) and its number format.
struct ShownCell {
    std::string text;
    std::optional<std::string> value;
    std::string format;
};
using ShownGrid = std::vector<std::vector<ShownCell>>;

std::string attribute(const std::string& tag, const std::string& name) {
    const std::size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos) return "";
    const std::size_t start = at + name.size() + 3;
    return tag.substr(start, tag.find('"', start) - start);
}

// The text of a cell's markup: tags dropped, a <br> a line break, entities decoded.
std::string cellText(const std::string& markup) {
    std::string text;
    for (std::size_t i = 0; i < markup.size();) {
        if (markup[i] == '<') {
            const std::size_t end = markup.find('>', i);
            const std::string tag = markup.substr(i, end - i + 1);
            if (tag.starts_with("<br")) text += '\n';
            i = end + 1;
        } else if (markup[i] == '&') {
            const std::size_t end = markup.find(';', i);
            const std::string entity = markup.substr(i + 1, end - i - 1);
            if (entity == "amp")
                text += '&';
            else if (entity == "lt")
                text += '<';
            else if (entity == "gt")
                text += '>';
            else if (entity == "quot")
                text += '"';
            else if (entity == "nbsp")
                text += ' ';
            else
                text += "&" + entity + ";";
            i = end + 1;
        } else {
            text += markup[i++];
        }
    }
    // An empty cell holds a lone line break.
    return text == "\n" ? "" : text;
}

ShownGrid parseHtmlTable(const std::string& html) {
    ShownGrid grid;
    for (std::size_t row = html.find("<tr"); row != std::string::npos;
         row = html.find("<tr", row + 1)) {
        const std::size_t rowEnd = html.find("</tr>", row);
        std::vector<ShownCell> cells;
        for (std::size_t at = html.find("<td", row); at != std::string::npos && at < rowEnd;
             at = html.find("<td", at + 1)) {
            const std::size_t open = html.find('>', at);
            const std::string tag = html.substr(at, open - at);
            ShownCell cell;
            cell.text = cellText(html.substr(open + 1, html.find("</td>", open) - open - 1));
            if (tag.find(" sdval=\"") != std::string::npos) cell.value = attribute(tag, "sdval");
            cell.format = attribute(tag, "sdnum");
            cells.push_back(cell);
        }
        grid.push_back(cells);
    }
    return grid;
}

struct Reader {
    const char* locale;      // ours
    const char* office;      // LibreOffice's locale of the reader
    const char* csvOptions;  // how the reader's LibreOffice is told to open our CSV
    LocaleTexts texts;
    std::vector<std::string> headers;
    std::vector<std::string> groupedAmounts;  // as a workbook shows them
};

std::vector<PeopleColumn> peopleColumns(const Reader& reader) {
    const std::vector<std::string>& h = reader.headers;
    return {{"date", h[0], CellKind::day},
            {"amount", h[1], CellKind::money},
            {"id_account_label", h[2], CellKind::plain},
            {"name", h[3], CellKind::plain},
            {"count", h[4], CellKind::plain}};
}

struct PeopleRow {
    Json::Int64 date;
    std::int64_t serial;  // the spreadsheet's day number of `date`
    Json::Value amount;
    std::string account, name;
    Json::Value count;
};

const std::vector<PeopleRow> peopleRows = {
    {1796860800, 46366, Json::Value(1234.5), "Haushalt; \"Giro\"", "=SUM(A1)", Json::Value(2.5)},
    {1709164800, 45351, Json::Value(-0.5), "Grüße € Zoë", "a,b", Json::Value(Json::Int64{3})},
    {0, 25569, Json::Value(Json::Int64{980}), "Konto", "@home", Json::Value()},
};

Json::Value peopleFixture() {
    Json::Value rows(Json::arrayValue);
    for (const PeopleRow& r : peopleRows) {
        Json::Value row;
        row["date"] = r.date;
        row["amount"] = r.amount;
        row["id_account_label"] = r.account;
        row["name"] = r.name;
        row["count"] = r.count;
        rows.append(row);
    }
    return rows;
}

// Runs LibreOffice with a profile of the reader's locale on `files` in `dir`, saving each as
// HTML into dir/out; `infilter` says how to open them, empty for by their kind.
void convertToHtml(const fixtures::TemporaryDirectory& dir, const Reader& reader,
                   const std::string& files, const std::string& infilter) {
    const std::string d = dir.path().string();
    const std::filesystem::path profile = dir / (std::string("profile-") + reader.locale);
    std::filesystem::create_directories(profile / "user");
    writeAll(profile / "user" / "registrymodifications.xcu",
             std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                         "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                         "<item oor:path=\"/org.openoffice.Setup/L10N\">"
                         "<prop oor:name=\"ooSetupSystemLocale\" oor:op=\"fuse\"><value>") +
                 reader.office + "</value></prop></item>\n</oor:items>\n");
    std::filesystem::create_directories(dir / "home");
    const std::string command = "cd '" + d + "' && HOME='" + d +
                                "/home' timeout 300 soffice -env:UserInstallation=file://" +
                                profile.string() + " --headless --norestore --nolockcheck" +
                                (infilter.empty() ? "" : " --infilter='" + infilter + "'") +
                                " --convert-to 'html:HTML (StarCalc)' --outdir '" + d + "/out' " +
                                files + " >>'" + d + "/log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readAll(dir / "log");
}

double localeNumber(std::string text) {
    for (char& c : text)
        if (c == ',') c = '.';
    return std::strtod(text.c_str(), nullptr);
}

TEST(WorkbookConsumer, LibreOfficeReadsFilesForPeopleAsThePageShowsThem) {
    ASSERT_EQ(std::system("command -v soffice >/dev/null"), 0)
        << "LibreOffice (soffice) is missing: scripts/install-deps installs it";
    const std::vector<Reader> readers = {
        {"de_DE",
         "de-DE",
         "CSV:59,34,76,1,,1031,false,true",
         {{"export.day_pattern", "DD.MM.YYYY"}, {"export.decimal_mark", ","}},
         {"Datum", "Betrag", "Konto", "Name", "Anzahl"},
         {"1.234,50", "-0,50", "980,00"}},
        {"en_US",
         "en-US",
         "CSV:44,34,76,1,,1033,false,true",
         {{"export.day_pattern", "MM/DD/YYYY"}, {"export.decimal_mark", "."}},
         {"Date", "Amount", "Account", "Name", "Count"},
         {"1,234.50", "-0.50", "980.00"}},
    };
    fixtures::TemporaryDirectory dir;
    const Json::Value rows = peopleFixture();
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.locale);
        const Notation notation = notationFor(reader.locale, reader.texts);
        const std::vector<PeopleColumn> columns = peopleColumns(reader);
        const std::string base = reader.locale;
        const std::string csv = peopleCsvText(columns, rows, notation);
        ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
        ASSERT_NE(csv.find(notation.decimalComma() ? "\";\"" : "\",\""), std::string::npos);
        writeAll(dir / (base + "-csv.csv"), csv);
        for (const char* format : {"xlsx", "ods"})
            writeAll(dir / (base + "-" + format + "." + format),
                     peopleSpreadsheet(format, "fixture", columns, rows, notation).body);
        convertToHtml(dir, reader, base + "-xlsx.xlsx " + base + "-ods.ods", "");
        convertToHtml(dir, reader, base + "-csv.csv", reader.csvOptions);

        for (const char* format : {"csv", "xlsx", "ods"}) {
            SCOPED_TRACE(format);
            const bool workbook = format != std::string("csv");
            const std::filesystem::path html = dir / "out" / (base + "-" + format + ".html");
            ASSERT_TRUE(std::filesystem::exists(html)) << readAll(dir / "log");
            const ShownGrid grid = parseHtmlTable(readAll(html));
            ASSERT_EQ(grid.size(), rows.size() + 1);
            for (std::size_t c = 0; c < columns.size(); ++c) {
                ASSERT_EQ(grid[0].size(), columns.size());
                EXPECT_EQ(grid[0][c].text, columns[c].header);
                EXPECT_FALSE(grid[0][c].value) << "a title is text";
            }
            for (std::size_t r = 0; r < peopleRows.size(); ++r) {
                const PeopleRow& expected = peopleRows[r];
                const std::vector<ShownCell>& cells = grid[r + 1];
                ASSERT_EQ(cells.size(), columns.size()) << "row " << r;
                const std::string pageDay =
                    peopleText(Json::Value(expected.date), CellKind::day, notation);
                const std::string pageAmount =
                    peopleText(expected.amount, CellKind::money, notation);

                // A day: its day number and a date format; a workbook shows it as the page does.
                ASSERT_TRUE(cells[0].value) << "row " << r << " day " << cells[0].text;
                EXPECT_EQ(*cells[0].value, std::to_string(expected.serial)) << "row " << r;
                EXPECT_TRUE(cells[0].format.find("MM") != std::string::npos &&
                            (cells[0].format.find("YY") != std::string::npos ||
                             cells[0].format.find("JJ") != std::string::npos))
                    << cells[0].format;
                if (workbook) {
                    EXPECT_EQ(cells[0].text, pageDay) << "row " << r;
                }

                // An amount: the number itself, which a workbook shows with two decimals.
                ASSERT_TRUE(cells[1].value) << "row " << r << " amount " << cells[1].text;
                EXPECT_EQ(localeNumber(*cells[1].value), expected.amount.asDouble());
                if (workbook) {
                    EXPECT_EQ(cells[1].text, reader.groupedAmounts[r]);
                    std::string ungrouped = cells[1].text;
                    std::erase(ungrouped, notation.decimalComma() ? '.' : ',');
                    EXPECT_EQ(ungrouped, pageAmount);
                }

                // Texts stay texts, quoted separators and all; the CSV keeps the apostrophe
                // that stops a formula.
                const std::string guard =
                    !workbook && (expected.name[0] == '=' || expected.name[0] == '@') ? "'" : "";
                EXPECT_EQ(cells[2].text, expected.account);
                EXPECT_FALSE(cells[2].value);
                EXPECT_EQ(cells[3].text, guard + expected.name);
                EXPECT_FALSE(cells[3].value) << "not a formula: " << cells[3].text;

                if (expected.count.isNull()) {
                    EXPECT_EQ(cells[4].text, "");
                } else {
                    ASSERT_TRUE(cells[4].value) << cells[4].text;
                    EXPECT_EQ(localeNumber(*cells[4].value), expected.count.asDouble());
                }
            }
        }
    }
}

}  // namespace
}  // namespace ztl
