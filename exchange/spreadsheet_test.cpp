#include "exchange/spreadsheet.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/error.h"

namespace ztl {
namespace {

// One entry as its local header describes it, read straight from the archive's bytes.
struct LocalEntry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint16_t extraLength = 0;
    std::size_t dataOffset = 0;
};

std::uint32_t little(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int k = width - 1; k >= 0; --k)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + k));
    return value;
}

// Walks the local headers from the start of the archive. Each entry's compressed size must be
// in its header for the walk to find the next one, so a data descriptor breaks it.
std::vector<LocalEntry> localEntries(const std::string& archive) {
    std::vector<LocalEntry> entries;
    std::size_t at = 0;
    while (little(archive, at, 4) == 0x04034b50) {
        LocalEntry e;
        e.flags = little(archive, at + 6, 2);
        e.method = little(archive, at + 8, 2);
        e.time = little(archive, at + 10, 2);
        e.date = little(archive, at + 12, 2);
        e.compressedSize = little(archive, at + 18, 4);
        e.size = little(archive, at + 22, 4);
        const std::uint32_t nameLength = little(archive, at + 26, 2);
        e.extraLength = little(archive, at + 28, 2);
        e.name = archive.substr(at + 30, nameLength);
        e.dataOffset = at + 30 + nameLength + e.extraLength;
        at = e.dataOffset + e.compressedSize;
        entries.push_back(e);
    }
    EXPECT_EQ(little(archive, at, 4), 0x02014b50u) << "the central directory follows the data";
    return entries;
}

// Every entry's content, read back through libzip with its consistency checks.
std::vector<std::string> contents(const std::string& archive) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    zip_t* zip = source == nullptr
                     ? nullptr
                     : zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (zip == nullptr) {
        if (source != nullptr) zip_source_free(source);
        throw std::runtime_error("libzip cannot open the archive");
    }
    std::vector<std::string> result;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, i, 0, &stat);
        std::string data(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(zip, i, 0);
        EXPECT_EQ(zip_fread(file, data.data(), data.size()), static_cast<zip_int64_t>(data.size()));
        zip_fclose(file);
        result.push_back(data);
    }
    zip_close(zip);
    return result;
}

Json::Value strings(const std::vector<std::string>& names) {
    Json::Value array(Json::arrayValue);
    for (const std::string& name : names) array.append(name);
    return array;
}

Json::Value sampleRows() {
    Json::Value rows(Json::arrayValue);
    Json::Value first;
    first["id"] = 1;
    first["name"] = "Rent & more";
    first["amount"] = 12.5;
    rows.append(first);
    Json::Value second;  // lacks "amount": an empty cell
    second["id"] = 2;
    second["name"] = Json::Value();
    rows.append(second);
    return rows;
}

std::string codeOf(const Json::Value& value, bool ods) {
    try {
        cell(value, ods);
        return "ok";
    } catch (const Error& e) {
        return std::string(e.what()) + " " + std::to_string(e.status);
    }
}

TEST(Cell, NumbersAndNullsInBothMarkups) {
    struct Case {
        Json::Value value;
        std::string xlsx, ods;
    };
    const std::string text = "<c t=\"inlineStr\"><is><t xml:space=\"preserve\">";
    const std::string odsText = "<table:table-cell office:value-type=\"string\"><text:p>";
    const std::vector<Case> cases = {
        {Json::Value(), "<c/>", "<table:table-cell/>"},
        {Json::Value(Json::Int64{999999999999999}), "<c><v>999999999999999</v></c>",
         "<table:table-cell office:value-type=\"float\" office:value=\"999999999999999\">"
         "<text:p>999999999999999</text:p></table:table-cell>"},
        {Json::Value(Json::Int64{-999999999999999}), "<c><v>-999999999999999</v></c>",
         "<table:table-cell office:value-type=\"float\" office:value=\"-999999999999999\">"
         "<text:p>-999999999999999</text:p></table:table-cell>"},
        {Json::Value(Json::Int64{1000000000000000}), text + "1000000000000000</t></is></c>",
         odsText + "1000000000000000</text:p></table:table-cell>"},
        {Json::Value(Json::Int64{-1000000000000000}), text + "-1000000000000000</t></is></c>",
         odsText + "-1000000000000000</text:p></table:table-cell>"},
        {Json::Value(std::numeric_limits<Json::UInt64>::max()),
         text + "18446744073709551615</t></is></c>",
         odsText + "18446744073709551615</text:p></table:table-cell>"},
        {Json::Value(12.5), "<c><v>12.5</v></c>",
         "<table:table-cell office:value-type=\"float\" office:value=\"12.5\">"
         "<text:p>12.5</text:p></table:table-cell>"},
        // Reals stay numbers whatever their size: only integers are kept digit for digit.
        {Json::Value(1e20), "<c><v>1e+20</v></c>",
         "<table:table-cell office:value-type=\"float\" office:value=\"1e+20\">"
         "<text:p>1e+20</text:p></table:table-cell>"},
        {Json::Value(true), text + "true</t></is></c>",
         odsText + "true</text:p></table:table-cell>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cell(c.value, false), c.xlsx) << c.value.toStyledString();
        EXPECT_EQ(cell(c.value, true), c.ods) << c.value.toStyledString();
    }
    for (double bad :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()})
        for (bool ods : {false, true})
            EXPECT_EQ(codeOf(Json::Value(bad), ods), "spreadsheet_number 422") << bad;
}

// A number cell holds the fewest digits that read back as the same double, in both markups.
TEST(Cell, RealsReadBackAsTheSameDoubleWithTheFewestDigits) {
    struct Case {
        double value;
        std::string text;
    };
    const std::vector<Case> cases = {
        {1234.56, "1234.56"},
        {0.1, "0.1"},
        {-0.5, "-0.5"},
        {123456789012.34, "123456789012.34"},
        {1e12, "1000000000000"},
        {-3.0, "-3"},
        {1e-7, "1e-07"},
        {1e20, "1e+20"},
        {0.30000000000000004, "0.30000000000000004"},
    };
    for (const Case& c : cases) {
        const std::string xlsx = cell(Json::Value(c.value), false);
        EXPECT_EQ(xlsx, "<c><v>" + c.text + "</v></c>") << c.value;
        const std::string ods = cell(Json::Value(c.value), true);
        EXPECT_EQ(ods, "<table:table-cell office:value-type=\"float\" office:value=\"" + c.text +
                           "\"><text:p>" + c.text + "</text:p></table:table-cell>")
            << c.value;
        // What a reader takes from each markup: the <v> element, the office:value attribute.
        const std::size_t v = xlsx.find("<v>") + 3;
        EXPECT_EQ(std::strtod(xlsx.substr(v, xlsx.find("</v>") - v).c_str(), nullptr), c.value);
        const std::size_t at = ods.find("office:value=\"") + 14;
        EXPECT_EQ(std::strtod(ods.substr(at, ods.find('"', at) - at).c_str(), nullptr), c.value);
    }
}

TEST(Cell, TextIsEscapedForEachFormat) {
    struct Case {
        std::string text, xlsx, ods;
        std::string odsValue = "";  // the exact text as an attribute, for tabs and line breaks
    };
    const std::vector<Case> cases = {
        {"", "", ""},
        {"  ", "  ", "<text:s/><text:s/>"},
        {"a<b>&c", "a&lt;b&gt;&amp;c", "a&lt;b&gt;&amp;c"},
        {"\"quoted\" 'x'", "\"quoted\" 'x'", "\"quoted\"<text:s/>'x'"},
        {"one\r\ntwo\tthree", "one&#13;\ntwo\tthree",
         "one&#13;<text:line-break/>two<text:tab/>three", "one&#13;&#10;two&#9;three"},
        {"\"a\" & <b>\n", "\"a\" &amp; &lt;b&gt;\n",
         "\"a\"<text:s/>&amp;<text:s/>&lt;b&gt;<text:line-break/>",
         "&quot;a&quot; &amp; &lt;b&gt;&#10;"},
        {"_x0041_", "_x005F_x0041_", "_x0041_"},
        {"_x00aF_", "_x005F_x00aF_", "_x00aF_"},
        // Only the exact pattern is guarded, and each underscore that starts one.
        {"_x41_ _x00G1_ _X0041_ _x0041", "_x41_ _x00G1_ _X0041_ _x0041",
         "_x41_<text:s/>_x00G1_<text:s/>_X0041_<text:s/>_x0041"},
        {"_x0041_x0042_", "_x005F_x0041_x005F_x0042_", "_x0041_x0042_"},
        {"Grüße € 😀\x7f", "Grüße € 😀\x7f", "Grüße<text:s/>€<text:s/>😀\x7f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cell(Json::Value(c.text), false),
                  "<c t=\"inlineStr\"><is><t xml:space=\"preserve\">" + c.xlsx + "</t></is></c>")
            << c.text;
        const std::string value =
            c.odsValue.empty() ? "" : "\" office:string-value=\"" + c.odsValue;
        EXPECT_EQ(cell(Json::Value(c.text), true), "<table:table-cell office:value-type=\"string" +
                                                       value + "\"><text:p>" + c.ods +
                                                       "</text:p></table:table-cell>")
            << c.text;
    }
}

TEST(Cell, TextMustBeUtf8ThatXmlCanCarry) {
    struct Case {
        std::string text;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"tab\tlf\ncr\r", true},
        {std::string("nul\0", 4), false},
        {"form\ffeed", false},
        {"\x1f", false},
        {"\x7f", true},
        {"\xc2\x80", true},           // U+0080, the first two-byte character
        {"\xc1\xbf", false},          // overlong two-byte form
        {"\xc0\x80", false},          // overlong NUL
        {"\xe0\x9f\xbf", false},      // overlong three-byte form
        {"\xe0\xa0\x80", true},       // U+0800
        {"\xed\x9f\xbf", true},       // U+D7FF
        {"\xed\xa0\x80", false},      // U+D800, a surrogate
        {"\xed\xbf\xbf", false},      // U+DFFF
        {"\xef\xbf\xbd", true},       // U+FFFD
        {"\xef\xbf\xbe", false},      // U+FFFE
        {"\xef\xbf\xbf", false},      // U+FFFF
        {"\xf0\x8f\xbf\xbf", false},  // overlong four-byte form
        {"\xf0\x90\x80\x80", true},   // U+10000
        {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
        {"\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"\xf5\x80\x80\x80", false},  // no such lead byte
        {"\x80", false},              // a continuation byte alone
        {"\xe2\x82", false},          // cut short at the end
        {"\xe2\x82"
         "a",
         false},  // cut short by an ASCII byte
        {"\xc3\xa4\xc3", false},
    };
    for (const Case& c : cases)
        for (bool ods : {false, true})
            EXPECT_EQ(codeOf(Json::Value(c.text), ods), c.ok ? "ok" : "spreadsheet_text 422")
                << (ods ? "ods " : "xlsx ") << testing::PrintToString(c.text);
}

TEST(Cell, XlsxTextIsLimitedTo32767Utf16Units) {
    struct Case {
        std::string text;
        const char* xlsx;
    };
    std::string emoji;  // U+1F600 counts two units
    for (int i = 0; i < 16383; ++i) emoji += "😀";
    const std::vector<Case> cases = {
        {std::string(32767, 'a'), "ok"},
        {std::string(32768, 'a'), "spreadsheet_text 422"},
        {emoji + "a", "ok"},
        {emoji + "😀", "spreadsheet_text 422"},
        {emoji + "ää", "spreadsheet_text 422"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codeOf(Json::Value(c.text), false), c.xlsx) << c.text.size();
        EXPECT_EQ(codeOf(Json::Value(c.text), true), "ok") << c.text.size();
    }
}

TEST(Spreadsheet, XlsxPackageHoldsTheFixedPartsAndTheSheet) {
    Response r =
        spreadsheet("xlsx", "accounts-current", strings({"id", "name", "amount"}), sampleRows());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    EXPECT_EQ(r.filename, "zentally-accounts-current.xlsx");

    const std::vector<LocalEntry> entries = localEntries(r.body);
    ASSERT_EQ(entries.size(), 5u);
    const std::vector<std::pair<std::string, std::uint32_t>> fixed = {
        {"[Content_Types].xml", 449},
        {"_rels/.rels", 240},
        {"xl/workbook.xml", 228},
        {"xl/_rels/workbook.xml.rels", 241},
    };
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        EXPECT_EQ(entries[i].name, fixed[i].first);
        EXPECT_EQ(entries[i].size, fixed[i].second) << fixed[i].first;
    }
    EXPECT_EQ(entries[4].name, "xl/worksheets/sheet1.xml");
    for (const LocalEntry& e : entries) {
        EXPECT_EQ(e.method, 8) << e.name << " is deflated";
        EXPECT_EQ(e.flags & 0x8, 0) << e.name << " has no data descriptor";
        EXPECT_EQ(e.extraLength, 0) << e.name;
        EXPECT_EQ(e.time, 0) << e.name;
        EXPECT_EQ(e.date, 33) << e.name << " is dated 1980-01-01";
    }

    const std::vector<std::string> parts = contents(r.body);
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[2],
              "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
              "<sheets><sheet name=\"Ledger\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    const std::string text = "<c t=\"inlineStr\"><is><t xml:space=\"preserve\">";
    EXPECT_EQ(parts[4],
              "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
              "<sheetData><row>" +
                  text + "id</t></is></c>" + text + "name</t></is></c>" + text +
                  "amount</t></is></c></row><row><c><v>1</v></c>" + text +
                  "Rent &amp; more</t></is></c><c><v>12.5</v></c></row>"
                  "<row><c><v>2</v></c><c/><c/></row></sheetData></worksheet>");
}

TEST(Spreadsheet, OdsPackageStartsWithTheStoredMimetype) {
    Response r = spreadsheet("ods", "expenses", strings({"id", "name", "amount"}), sampleRows());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType, "application/vnd.oasis.opendocument.spreadsheet");
    EXPECT_EQ(r.filename, "zentally-expenses.ods");

    const std::vector<LocalEntry> entries = localEntries(r.body);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "mimetype");
    EXPECT_EQ(entries[0].method, 0);
    EXPECT_EQ(entries[0].size, 46u);
    EXPECT_EQ(entries[0].compressedSize, 46u);
    EXPECT_EQ(entries[0].extraLength, 0);
    EXPECT_EQ(r.body.substr(30, 8 + 46), "mimetypeapplication/vnd.oasis.opendocument.spreadsheet")
        << "readers find the type at a fixed offset";
    EXPECT_EQ(entries[1].name, "META-INF/manifest.xml");
    EXPECT_EQ(entries[1].size, 355u);
    EXPECT_EQ(entries[2].name, "content.xml");
    for (const LocalEntry& e : entries) {
        EXPECT_EQ(e.flags & 0x8, 0) << e.name << " has no data descriptor";
        EXPECT_EQ(e.extraLength, 0) << e.name;
        EXPECT_EQ(e.method, e.name == "mimetype" ? 0 : 8) << e.name;
    }

    const std::vector<std::string> parts = contents(r.body);
    ASSERT_EQ(parts.size(), 3u);
    const std::string text = "<table:table-cell office:value-type=\"string\"><text:p>";
    const std::string end = "</text:p></table:table-cell>";
    EXPECT_EQ(parts[2],
              "<office:document-content "
              "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
              "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
              "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
              "office:version=\"1.2\"><office:body><office:spreadsheet>"
              "<table:table table:name=\"Ledger\">"
              "<table:table-column table:number-columns-repeated=\"3\"/><table:table-row>" +
                  text + "id" + end + text + "name" + end + text + "amount" + end +
                  "</table:table-row><table:table-row>"
                  "<table:table-cell office:value-type=\"float\" office:value=\"1\"><text:p>1" +
                  end + text + "Rent<text:s/>&amp;<text:s/>more" + end +
                  "<table:table-cell office:value-type=\"float\" office:value=\"12.5\">"
                  "<text:p>12.5" +
                  end +
                  "</table:table-row><table:table-row>"
                  "<table:table-cell office:value-type=\"float\" office:value=\"2\"><text:p>2" +
                  end +
                  "<table:table-cell/><table:table-cell/></table:table-row></table:table>"
                  "</office:spreadsheet></office:body></office:document-content>");
}

TEST(Spreadsheet, SameRowsGiveSameBytes) {
    for (const char* format : {"xlsx", "ods"}) {
        const Response first = spreadsheet(format, "x", strings({"id", "name"}), sampleRows());
        const Response again = spreadsheet(format, "x", strings({"id", "name"}), sampleRows());
        EXPECT_EQ(first.body, again.body) << format;
        const Response other = spreadsheet(format, "x", strings({"name", "id"}), sampleRows());
        EXPECT_NE(first.body, other.body) << format;
    }
}

TEST(Spreadsheet, RefusesWhatNoSheetCanHold) {
    struct Case {
        Json::Value value;
        int copies;
        const char* expected;
    };
    const std::string longText(30000, 'x');
    const std::vector<Case> cases = {
        {Json::Value(std::string("bad\x01")), 1, "spreadsheet_text 422"},
        {Json::Value(std::numeric_limits<double>::infinity()), 1, "spreadsheet_number 422"},
        // 300 cells of 30000 characters pass the 8 MiB a sheet may hold.
        {Json::Value(longText), 300, "narrow_filters 422"},
        {Json::Value(longText), 250, "ok"},
    };
    for (const Case& c : cases) {
        Json::Value rows(Json::arrayValue);
        Json::Value row;
        row["text"] = c.value;
        for (int i = 0; i < c.copies; ++i) rows.append(row);
        for (const char* format : {"xlsx", "ods"}) {
            std::string got = "ok";
            try {
                spreadsheet(format, "x", strings({"text"}), rows);
            } catch (const Error& e) {
                got = std::string(e.what()) + " " + std::to_string(e.status);
            }
            EXPECT_EQ(got, c.expected) << format << " " << c.copies;
        }
    }
}

// --- workbooks for people ---

Notation notation(const char* locale, const char* dayPattern, const char* decimalMark) {
    return notationFor(locale,
                       {{"export.day_pattern", dayPattern}, {"export.decimal_mark", decimalMark}});
}

std::vector<PeopleColumn> peopleColumns() {
    return {{"date", "Datum", CellKind::day},
            {"amount", "Betrag", CellKind::money},
            {"name", "Name", CellKind::plain},
            {"count", "Anzahl", CellKind::plain}};
}

Json::Value peopleRows() {
    Json::Value rows(Json::arrayValue);
    Json::Value first;
    first["date"] = Json::Int64{1796860800};  // 2026-12-10
    first["amount"] = 1234.5;
    first["name"] = "=SUM(A1)";
    first["count"] = 2.5;
    rows.append(first);
    Json::Value early;                         // before 1900-03-01, where the XLSX calendar begins
    early["date"] = Json::Int64{-2208988800};  // 1900-01-01
    early["amount"] = "stored as text";
    early["name"] = std::string(200, 'w');
    rows.append(early);
    return rows;
}

// The parts of a workbook for people joined, each part named first.
std::string peopleParts(const char* format, const Notation& n) {
    const Response file = peopleSpreadsheet(format, "expenses", peopleColumns(), peopleRows(), n);
    EXPECT_EQ(file.filename, std::string("zentally-expenses.") + format);
    std::string all;
    for (const std::string& part : contents(file.body)) all += part + "\n----\n";
    return all;
}

TEST(PeopleSpreadsheet, DaysAndAmountsAreStyledCellsInTheReadersLanguage) {
    struct Case {
        const char* format;
        Notation notation;
        std::vector<std::string> parts;  // each found in the package
    };
    const std::string xlsxText = "<c t=\"inlineStr\"><is><t xml:space=\"preserve\">";
    const std::string odsText = "<table:table-cell office:value-type=\"string\"><text:p>";
    const std::vector<Case> cases = {
        {"xlsx",
         notation("de_DE", "DD.MM.YYYY", ","),
         {"<Override PartName=\"/xl/styles.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/"
          ">",
          "Target=\"styles.xml\"/>", "<numFmt numFmtId=\"164\" formatCode=\"dd\\.mm\\.yyyy\"/>",
          "<numFmt numFmtId=\"165\" formatCode=\"#,##0.00\"/>",
          "<row><c t=\"inlineStr\" s=\"3\"><is><t xml:space=\"preserve\">Datum</t></is></c>",
          "<row><c s=\"1\"><v>46366</v></c><c s=\"2\"><v>1234.5</v></c>" + xlsxText +
              "=SUM(A1)</t></is></c><c><v>2.5</v></c></row>",
          "<row>" + xlsxText + "01.01.1900</t></is></c>" + xlsxText + "stored as text</t>",
          "<col min=\"3\" max=\"3\" width=\"50\" customWidth=\"1\"/>"}},
        {"xlsx",
         notation("en_US", "MM/DD/YYYY", "."),
         {"formatCode=\"mm\\/dd\\/yyyy\"", "<row><c s=\"1\"><v>46366</v></c>",
          "<row>" + xlsxText + "01/01/1900</t></is></c>"}},
        {"ods",
         notation("de_DE", "DD.MM.YYYY", ","),
         {"<number:date-style style:name=\"N1\" number:language=\"de\" number:country=\"DE\">"
          "<number:day number:style=\"long\"/><number:text>.</number:text>"
          "<number:month number:style=\"long\"/><number:text>.</number:text>"
          "<number:year number:style=\"long\"/></number:date-style>",
          "<number:number-style style:name=\"N2\" number:language=\"de\" number:country=\"DE\">"
          "<number:number number:decimal-places=\"2\" number:min-integer-digits=\"1\" "
          "number:grouping=\"true\"/></number:number-style>",
          "<table:table-cell table:style-name=\"header\" office:value-type=\"string\">"
          "<text:p>Datum</text:p>",
          "<table:table-row><table:table-cell table:style-name=\"day\" office:value-type=\"date\" "
          "office:date-value=\"2026-12-10\"><text:p>10.12.2026</text:p></table:table-cell>"
          "<table:table-cell table:style-name=\"money\" office:value-type=\"float\" "
          "office:value=\"1234.5\"><text:p>1234,50</text:p></table:table-cell>" +
              odsText + "=SUM(A1)</text:p></table:table-cell>",
          "office:date-value=\"1900-01-01\"><text:p>01.01.1900</text:p>",
          "<table:table-column table:style-name=\"co1\"/>"}},
        {"ods",
         notation("en_US", "MM/DD/YYYY", "."),
         {"number:language=\"en\" number:country=\"US\"><number:month number:style=\"long\"/>"
          "<number:text>/</number:text><number:day",
          "<text:p>12/10/2026</text:p>", "<text:p>1234.50</text:p>"}},
    };
    for (const Case& c : cases) {
        const std::string all = peopleParts(c.format, c.notation);
        for (const std::string& part : c.parts)
            EXPECT_NE(all.find(part), std::string::npos) << c.format << ": " << part << "\n" << all;
        // Text never becomes a formula.
        EXPECT_EQ(all.find("<f>"), std::string::npos);
        EXPECT_EQ(all.find("table:formula"), std::string::npos);
    }
}

TEST(PeopleSpreadsheet, SameRowsGiveSameBytesAndTheSameRefusals) {
    const Notation german = notation("de_DE", "DD.MM.YYYY", ",");
    for (const char* format : {"xlsx", "ods"}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(peopleSpreadsheet(format, "x", peopleColumns(), peopleRows(), german).body,
                  peopleSpreadsheet(format, "x", peopleColumns(), peopleRows(), german).body);
        struct Case {
            std::vector<PeopleColumn> columns;
            Json::Value value;
            const char* expected;
        };
        const std::vector<Case> cases = {
            {{{"v", "Betrag", CellKind::money}},
             Json::Value(std::numeric_limits<double>::infinity()),
             "spreadsheet_number 422"},
            {{{"v", "Name", CellKind::plain}},
             Json::Value(std::string("bad\x01")),
             "spreadsheet_text 422"},
            {{{"v", std::string("Ti\0tel", 6), CellKind::plain}},
             Json::Value("ok"),
             "spreadsheet_text 422"},
        };
        for (const Case& c : cases) {
            Json::Value rows(Json::arrayValue);
            Json::Value row;
            row["v"] = c.value;
            rows.append(row);
            std::string got = "ok";
            try {
                peopleSpreadsheet(format, "x", c.columns, rows, german);
            } catch (const Error& e) {
                got = std::string(e.what()) + " " + std::to_string(e.status);
            }
            EXPECT_EQ(got, c.expected) << c.columns[0].header;
        }
    }
}

}  // namespace
}  // namespace ztl
