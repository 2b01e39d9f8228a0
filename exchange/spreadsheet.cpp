#include "exchange/spreadsheet.h"

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "core/text.h"
#include "exchange/export_limit.h"
#include "exchange/markup.h"
#include "exchange/number.h"

namespace ztl {
namespace {

// Text cells past this many UTF-16 code units are cut or refused by spreadsheet programs
// reading XLSX; ODS has no such limit.
constexpr std::size_t xlsxTextLimit = 32767;

// Integers from here on lose digits as spreadsheet numbers (doubles shown to 15 digits).
constexpr std::uint64_t exactIntegerLimit = 1000000000000000;

// Every entry gets the same modification time, 1980-01-01 00:00 (the first DOS date), so the
// same rows give the same bytes whenever they are exported.
constexpr zip_uint16_t entryTime = 0;
constexpr zip_uint16_t entryDate = (0 << 9) | (1 << 5) | 1;

constexpr std::string_view xlsxContentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "\n<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "</Types>";

constexpr std::string_view xlsxPackageRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";

constexpr std::string_view xlsxWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Ledger\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";

constexpr std::string_view xlsxWorkbookRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/></Relationships>";

constexpr std::string_view xlsxSheetStart =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
constexpr std::string_view xlsxSheetEnd = "</sheetData></worksheet>";

constexpr std::string_view odsMimetype = "application/vnd.oasis.opendocument.spreadsheet";

constexpr std::string_view odsManifest =
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
    "manifest:version=\"1.2\">\n"
    "<manifest:file-entry manifest:full-path=\"/\" "
    "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\" "
    "manifest:version=\"1.2\"/>\n"
    "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
    "</manifest:manifest>";

constexpr std::string_view odsContentStart =
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
    "<office:body><office:spreadsheet><table:table table:name=\"Ledger\">";
constexpr std::string_view odsContentEnd =
    "</table:table></office:spreadsheet></office:body></office:document-content>";

enum class Compression { stored, deflated };

// A zip archive built in a memory buffer. Entries are written in the order they are added,
// each with its sizes and checksum in the local header (libzip writes to a seekable buffer and
// goes back to fill them in, so no data descriptor follows), without extra fields and with one
// fixed time. The destructor discards an unfinished archive and frees the buffer on every
// path.
class WorkbookZip {
public:
    WorkbookZip() {
        zip_error_t error;
        zip_error_init(&error);
        buffer_ = zip_source_buffer_create(nullptr, 0, 0, &error);
        if (buffer_ != nullptr) {
            archive_ = zip_open_from_source(buffer_, ZIP_TRUNCATE, &error);
            if (archive_ == nullptr) {
                zip_source_free(buffer_);
                buffer_ = nullptr;
            } else {
                // The archive releases the buffer when it closes; the bytes are read after that.
                zip_source_keep(buffer_);
            }
        }
        zip_error_fini(&error);
        if (archive_ == nullptr) throw std::runtime_error("Cannot create workbook");
    }

    ~WorkbookZip() {
        if (archive_ != nullptr) zip_discard(archive_);
        if (buffer_ != nullptr) zip_source_free(buffer_);
    }

    WorkbookZip(const WorkbookZip&) = delete;
    WorkbookZip& operator=(const WorkbookZip&) = delete;

    // Adds one entry; false when libzip refuses it. libzip reads the bytes only when the
    // archive is finished, so the archive keeps them until then.
    bool add(const char* name, std::string bytes, Compression compression) {
        const std::string& kept = contents_.emplace_back(std::move(bytes));
        zip_source_t* source = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
        if (source == nullptr) return false;
        zip_int64_t index = zip_file_add(archive_, name, source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        const auto entry = static_cast<zip_uint64_t>(index);
        const bool stored = compression == Compression::stored;
        return zip_set_file_compression(archive_, entry, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                        stored ? 0 : 1) == 0 &&
               zip_file_set_dostime(archive_, entry, entryTime, entryDate, 0) == 0;
    }

    // Writes the central directory and returns the whole archive. The archive must hold at
    // least one entry: libzip writes nothing at all for an empty one.
    std::string finish() {
        if (zip_close(archive_) != 0) throw std::runtime_error("Cannot finish workbook");
        archive_ = nullptr;
        contents_.clear();
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_source_stat(buffer_, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0)
            throw std::runtime_error("Cannot finish workbook");
        checkExportSize(stat.size);
        std::string bytes(stat.size, '\0');
        if (zip_source_open(buffer_) != 0) throw std::runtime_error("Cannot finish workbook");
        zip_int64_t read = zip_source_read(buffer_, bytes.data(), bytes.size());
        zip_source_close(buffer_);
        if (read != static_cast<zip_int64_t>(bytes.size()))
            throw std::runtime_error("Cannot finish workbook");
        return bytes;
    }

private:
    zip_source_t* buffer_ = nullptr;
    zip_t* archive_ = nullptr;
    std::deque<std::string> contents_;  // a deque never moves what it holds
};

void addEntry(WorkbookZip& zip, const char* name, std::string bytes, Compression compression) {
    if (!zip.add(name, std::move(bytes), compression))
        throw std::runtime_error("Cannot write workbook");
}

[[noreturn]] void refuseText() { throw Error(errors::spreadsheetText); }

// Checks that `text` is well-formed UTF-8 that XML can carry and returns its length in UTF-16
// code units. Of the ASCII controls only tab, line feed and carriage return are allowed.
std::size_t checkedUtf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = decodeUtf8(text, i);
        const char32_t code = step.code;
        if (!step.valid || code == 0xFFFE || code == 0xFFFF) refuseText();
        if (code < 0x20 && code != '\t' && code != '\n' && code != '\r') refuseText();
        units += code > 0xFFFF ? 2 : 1;
        i += step.length;
    }
    return units;
}

bool hexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// "_x" + four hexadecimal digits + "_" at `at`: what an XLSX reader decodes as an escaped
// character.
bool escapedCharacterAt(std::string_view text, std::size_t at) {
    if (text.size() - at < 7 || text[at + 1] != 'x' || text[at + 6] != '_') return false;
    for (std::size_t k = 2; k < 6; ++k)
        if (!hexDigit(text[at + k])) return false;
    return true;
}

std::string escapeText(std::string_view text, bool ods) {
    return escapeMarkup(text, [ods](std::string_view all, std::size_t at, std::string& out) {
        switch (all[at]) {
            case '\r':
                out += "&#13;";
                return true;
            // A reader of ODS collapses white space in paragraphs, so spaces, tabs and line
            // breaks are written as elements.
            case ' ':
                if (ods) out += "<text:s/>";
                return ods;
            case '\t':
                if (ods) out += "<text:tab/>";
                return ods;
            case '\n':
                if (ods) out += "<text:line-break/>";
                return ods;
            case '_': {
                // The underscore of an "_xHHHH_" the user typed is itself escaped, so that it
                // reads back as typed.
                const bool escaped = !ods && escapedCharacterAt(all, at);
                if (escaped) out += "_x005F_";
                return escaped;
            }
            default:
                return false;
        }
    });
}

// The text as an attribute value; white space other than spaces is written as character
// references, which attribute normalisation leaves alone.
std::string escapeAttribute(std::string_view text) {
    return escapeMarkup(text, [](std::string_view all, std::size_t at, std::string& out) {
        switch (all[at]) {
            case '"':
                out += "&quot;";
                return true;
            case '\t':
                out += "&#9;";
                return true;
            case '\n':
                out += "&#10;";
                return true;
            case '\r':
                out += "&#13;";
                return true;
            default:
                return false;
        }
    });
}

bool breaksOrTabs(std::string_view text) {
    return text.find_first_of("\t\n\r") != std::string_view::npos;
}

// `style` names the cell's style (an XLSX cell format index, an ODS style name); empty for
// none.
std::string textCell(std::string_view text, bool ods, std::string_view style = {}) {
    const std::size_t units = checkedUtf16Length(text);
    if (!ods && units > xlsxTextLimit) refuseText();
    if (ods) {
        // LibreOffice drops <text:tab/> and <text:line-break/> when it reads a cell, and with
        // them the tabs and line breaks of the text. It reads the cell's string value instead
        // when one is given, so a text holding them carries its exact value there too.
        const std::string value = breaksOrTabs(text)
                                      ? "\" office:string-value=\"" + escapeAttribute(text)
                                      : std::string();
        const std::string styled =
            style.empty() ? std::string() : " table:style-name=\"" + std::string(style) + "\"";
        return "<table:table-cell" + styled + " office:value-type=\"string" + value +
               "\"><text:p>" + escapeText(text, true) + "</text:p></table:table-cell>";
    }
    const std::string styled = style.empty() ? std::string() : " s=\"" + std::string(style) + "\"";
    return "<c t=\"inlineStr\"" + styled + "><is><t xml:space=\"preserve\">" +
           escapeText(text, false) + "</t></is></c>";
}

bool beyondExactIntegers(const Json::Value& value) {
    if (value.type() == Json::intValue) {
        const Json::Int64 n = value.asInt64();
        return n >= static_cast<Json::Int64>(exactIntegerLimit) ||
               n <= -static_cast<Json::Int64>(exactIntegerLimit);
    }
    return value.type() == Json::uintValue && value.asUInt64() >= exactIntegerLimit;
}

std::string textForm(const Json::Value& value) {
    if (value.isString()) return value.asString();
    return json(value);  // booleans as true or false
}

void appendRow(std::string& sheet, bool ods, const Json::Value& columns, const Json::Value* row) {
    sheet += ods ? "<table:table-row>" : "<row>";
    for (const Json::Value& column : columns) {
        // The header row is the column names themselves.
        const Json::Value& value = row == nullptr ? column : (*row)[column.asString()];
        sheet += cell(value, ods);
        checkExportSize(sheet.size());
    }
    sheet += ods ? "</table:table-row>" : "</row>";
}

// --- workbooks for people: styled days, amounts and header, columns as wide as their text ---

// XLSX cell formats of styles.xml, by their index.
constexpr std::string_view xlsxDayStyle = "1";
constexpr std::string_view xlsxMoneyStyle = "2";
constexpr std::string_view xlsxHeaderStyle = "3";

// XLSX counts days from 1899-12-30, with a 29 February 1900 that never was: from 1900-03-01
// (serial 61) on, a serial is the days since 1970 plus this.
constexpr std::int64_t xlsxEpochSerial = 25569;
constexpr std::int64_t xlsxFirstTrueSerial = 61;

// Column widths in characters, so that a day or an amount never shows as "###" and a long
// text does not push everything else out of sight.
constexpr std::size_t narrowestColumn = 6;
constexpr std::size_t widestColumn = 50;

constexpr std::string_view xlsxPeopleContentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "\n<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "\n<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";

constexpr std::string_view xlsxPeopleWorkbookRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

constexpr std::string_view xlsxWorksheetOpen =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";

constexpr std::string_view odsPeopleContentStart =
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
    "office:version=\"1.2\"><office:automatic-styles>";

// The day's parts in the language's order: as XLSX format code ("dd\.mm\.yyyy"; every
// separator escaped, since a bare "/" stands for whatever the reader's own locale uses) or as
// ODS date style elements.
std::string dayFormat(const Notation& notation, bool ods) {
    std::string format;
    for (std::size_t i = 0; i < notation.order.size(); ++i) {
        if (i > 0) {
            if (ods)
                format += std::string("<number:text>") + notation.daySeparator + "</number:text>";
            else
                format += std::string("\\") + notation.daySeparator;
        }
        switch (notation.order[i]) {
            case Notation::Part::day:
                format += ods ? "<number:day number:style=\"long\"/>" : "dd";
                break;
            case Notation::Part::month:
                format += ods ? "<number:month number:style=\"long\"/>" : "mm";
                break;
            case Notation::Part::year:
                format += ods ? "<number:year number:style=\"long\"/>" : "yyyy";
                break;
        }
    }
    return format;
}

// Number formats, fonts and cell formats: 0 plain, 1 day, 2 amount (two decimals, grouped as
// the reader's spreadsheet groups), 3 header (bold).
std::string xlsxStyles(const Notation& notation) {
    return "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"" +
           escapeAttribute(dayFormat(notation, false)) +
           "\"/><numFmt numFmtId=\"165\" formatCode=\"#,##0.00\"/></numFmts>"
           "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
           "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
           "</borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
           "</cellStyleXfs>"
           "<cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
           "xfId=\"0\"/>"
           "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
           "applyFont=\"1\"/></cellXfs>"
           "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
           "</cellStyles></styleSheet>";
}

// The styles of content.xml: the day and amount formats in the reader's language, so that the
// workbook shows them as that language writes them, the header's bold, one width per column.
std::string odsStyles(const Notation& notation, const std::vector<std::size_t>& widths) {
    std::string language;
    if (!notation.language.empty())
        language = " number:language=\"" + escapeAttribute(notation.language) +
                   "\" number:country=\"" + escapeAttribute(notation.country) + "\"";
    std::string styles = "<number:date-style style:name=\"N1\"" + language + ">" +
                         dayFormat(notation, true) + "</number:date-style>" +
                         "<number:number-style style:name=\"N2\"" + language +
                         "><number:number number:decimal-places=\"2\" "
                         "number:min-integer-digits=\"1\" number:grouping=\"true\"/>"
                         "</number:number-style>"
                         "<style:style style:name=\"day\" style:family=\"table-cell\" "
                         "style:data-style-name=\"N1\"/>"
                         "<style:style style:name=\"money\" style:family=\"table-cell\" "
                         "style:data-style-name=\"N2\"/>"
                         "<style:style style:name=\"header\" style:family=\"table-cell\">"
                         "<style:text-properties fo:font-weight=\"bold\"/></style:style>";
    char width[32];
    for (std::size_t i = 0; i < widths.size(); ++i) {
        // About a fifth of a centimetre per character of the default font, and a margin.
        std::snprintf(width, sizeof width, "%.2fcm", 0.3 + 0.21 * static_cast<double>(widths[i]));
        styles += "<style:style style:name=\"co" + std::to_string(i + 1) +
                  "\" style:family=\"table-column\"><style:table-column-properties "
                  "style:column-width=\"" +
                  width + "\"/></style:style>";
    }
    return styles + "</office:automatic-styles>";
}

// Characters, not bytes: what a column's width is measured in.
std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

// The characters a cell shows, which its column must be wide enough for: an amount in a
// workbook is grouped in thousands.
std::size_t shownWidth(const Json::Value& value, const PeopleColumn& column,
                       const Notation& notation) {
    const std::string text = peopleText(value, column.kind, notation);
    const std::string_view shown = text;
    std::size_t width = 0;  // of the longest line
    for (std::size_t start = 0; start <= shown.size();) {
        const std::size_t end = std::min(shown.find('\n', start), shown.size());
        width = std::max(width, characters(shown.substr(start, end - start)));
        start = end + 1;
    }
    if (column.kind == CellKind::money && value.isNumeric()) {
        const std::size_t point = text.find(notation.decimalMark);
        const std::size_t integerDigits =
            (point == std::string::npos ? text.size() : point) - (text.starts_with("-") ? 1 : 0);
        if (integerDigits > 0) width += (integerDigits - 1) / 3;
    }
    return width;
}

std::string peopleCell(const Json::Value& value, CellKind kind, const Notation& notation,
                       bool ods) {
    if (kind == CellKind::day) {
        if (const auto day = utcDay(value)) {
            if (ods)
                return "<table:table-cell table:style-name=\"day\" office:value-type=\"date\" "
                       "office:date-value=\"" +
                       isoDay(*day) + "\"><text:p>" + dayText(*day, notation) +
                       "</text:p></table:table-cell>";
            const std::int64_t serial = day->sinceEpoch + xlsxEpochSerial;
            // Earlier days have no serial of their own in XLSX: they stay readable as text.
            if (serial < xlsxFirstTrueSerial) return textCell(dayText(*day, notation), false);
            return "<c s=\"" + std::string(xlsxDayStyle) + "\"><v>" + std::to_string(serial) +
                   "</v></c>";
        }
    }
    if (kind == CellKind::money && value.isNumeric() && !value.isBool() &&
        !beyondExactIntegers(value)) {
        if (!std::isfinite(value.asDouble())) throw Error(errors::spreadsheetNumber);
        const std::string number = exportNumber(value);
        if (ods)
            return "<table:table-cell table:style-name=\"money\" office:value-type=\"float\" "
                   "office:value=\"" +
                   number + "\"><text:p>" + amountText(value.asDouble(), notation) +
                   "</text:p></table:table-cell>";
        return "<c s=\"" + std::string(xlsxMoneyStyle) + "\"><v>" + number + "</v></c>";
    }
    return cell(value, ods);
}

// The workbook with its sheet added as the answer that downloads it, for both kinds of file.
Response finished(WorkbookZip& zip, std::string sheet, bool ods, const std::string& name,
                  const std::string& format) {
    addEntry(zip, ods ? "content.xml" : "xl/worksheets/sheet1.xml", std::move(sheet),
             Compression::deflated);
    Response response(200,
                      ods ? "application/vnd.oasis.opendocument.spreadsheet"
                          : "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                      zip.finish());
    response.filename = "zentally-" + name + "." + format;
    return response;
}

}  // namespace

std::string cell(const Json::Value& value, bool ods) {
    if (value.isNull()) return ods ? "<table:table-cell/>" : "<c/>";
    if (value.isNumeric() && !value.isBool()) {
        if (beyondExactIntegers(value)) return textCell(json(value), ods);
        if (!std::isfinite(value.asDouble())) throw Error(errors::spreadsheetNumber);
        const std::string number = exportNumber(value);
        if (ods)
            return "<table:table-cell office:value-type=\"float\" office:value=\"" + number +
                   "\"><text:p>" + number + "</text:p></table:table-cell>";
        return "<c><v>" + number + "</v></c>";
    }
    return textCell(textForm(value), ods);
}

Response spreadsheet(const std::string& format, const std::string& name, const Json::Value& columns,
                     const Json::Value& rows) {
    const bool ods = format == "ods";
    WorkbookZip zip;
    std::string sheet;
    if (ods) {
        addEntry(zip, "mimetype", std::string(odsMimetype), Compression::stored);
        addEntry(zip, "META-INF/manifest.xml", std::string(odsManifest), Compression::deflated);
        sheet = std::string(odsContentStart) +
                "<table:table-column table:number-columns-repeated=\"" +
                std::to_string(columns.size()) + "\"/>";
    } else {
        addEntry(zip, "[Content_Types].xml", std::string(xlsxContentTypes), Compression::deflated);
        addEntry(zip, "_rels/.rels", std::string(xlsxPackageRelationships), Compression::deflated);
        addEntry(zip, "xl/workbook.xml", std::string(xlsxWorkbook), Compression::deflated);
        addEntry(zip, "xl/_rels/workbook.xml.rels", std::string(xlsxWorkbookRelationships),
                 Compression::deflated);
        sheet = std::string(xlsxSheetStart);
    }
    // Growing the sheet text by doubling copies it over and over; a guess at its size, within
    // the ceiling, saves most of that.
    sheet.reserve(std::min<std::size_t>(exportByteLimit,
                                        sheet.size() + (rows.size() + 1) * columns.size() * 64));
    appendRow(sheet, ods, columns, nullptr);
    for (const Json::Value& row : rows) appendRow(sheet, ods, columns, &row);
    sheet += ods ? odsContentEnd : xlsxSheetEnd;
    return finished(zip, std::move(sheet), ods, name, format);
}

Response peopleSpreadsheet(const std::string& format, const std::string& name,
                           const std::vector<PeopleColumn>& columns, const Json::Value& rows,
                           const Notation& notation) {
    const bool ods = format == "ods";
    std::vector<std::size_t> widths;
    for (const PeopleColumn& column : columns)
        widths.push_back(characters(column.header) + 1);  // bold takes a little more room
    // The rows come first, so that the columns can be made as wide as what they hold.
    std::string body = ods ? "<table:table-row>" : "<row>";
    for (const PeopleColumn& column : columns)
        body += textCell(column.header, ods, ods ? "header" : xlsxHeaderStyle);
    body += ods ? "</table:table-row>" : "</row>";
    body.reserve(std::min<std::size_t>(exportByteLimit, (rows.size() + 1) * columns.size() * 64));
    for (const Json::Value& row : rows) {
        body += ods ? "<table:table-row>" : "<row>";
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const Json::Value& value = row[columns[i].name];
            body += peopleCell(value, columns[i].kind, notation, ods);
            checkExportSize(body.size());
            widths[i] = std::max(widths[i], shownWidth(value, columns[i], notation));
        }
        body += ods ? "</table:table-row>" : "</row>";
    }
    for (std::size_t& width : widths) width = std::clamp(width + 1, narrowestColumn, widestColumn);

    WorkbookZip zip;
    std::string sheet;
    if (ods) {
        addEntry(zip, "mimetype", std::string(odsMimetype), Compression::stored);
        addEntry(zip, "META-INF/manifest.xml", std::string(odsManifest), Compression::deflated);
        sheet = std::string(odsPeopleContentStart) + odsStyles(notation, widths) +
                "<office:body><office:spreadsheet><table:table table:name=\"Ledger\">";
        for (std::size_t i = 0; i < widths.size(); ++i)
            sheet += "<table:table-column table:style-name=\"co" + std::to_string(i + 1) + "\"/>";
    } else {
        addEntry(zip, "[Content_Types].xml", std::string(xlsxPeopleContentTypes),
                 Compression::deflated);
        addEntry(zip, "_rels/.rels", std::string(xlsxPackageRelationships), Compression::deflated);
        addEntry(zip, "xl/workbook.xml", std::string(xlsxWorkbook), Compression::deflated);
        addEntry(zip, "xl/_rels/workbook.xml.rels", std::string(xlsxPeopleWorkbookRelationships),
                 Compression::deflated);
        addEntry(zip, "xl/styles.xml", xlsxStyles(notation), Compression::deflated);
        sheet = std::string(xlsxWorksheetOpen) + "<cols>";
        for (std::size_t i = 0; i < widths.size(); ++i)
            sheet += "<col min=\"" + std::to_string(i + 1) + "\" max=\"" + std::to_string(i + 1) +
                     "\" width=\"" + std::to_string(widths[i]) + "\" customWidth=\"1\"/>";
        sheet += "</cols><sheetData>";
    }
    sheet += body;
    sheet += ods ? odsContentEnd : xlsxSheetEnd;
    checkExportSize(sheet.size());
    return finished(zip, std::move(sheet), ods, name, format);
}

}  // namespace ztl
