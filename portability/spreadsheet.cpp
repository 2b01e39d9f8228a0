#include "portability/spreadsheet.h"

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string_view>

#include "core/error.h"
#include "core/json.h"
#include "core/text.h"
#include "portability/export_limit.h"
#include "portability/markup.h"
#include "portability/number.h"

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

std::string textCell(std::string_view text, bool ods) {
    const std::size_t units = checkedUtf16Length(text);
    if (!ods && units > xlsxTextLimit) refuseText();
    if (ods) {
        // LibreOffice drops <text:tab/> and <text:line-break/> when it reads a cell, and with
        // them the tabs and line breaks of the text. It reads the cell's string value instead
        // when one is given, so a text holding them carries its exact value there too.
        const std::string value = breaksOrTabs(text)
                                      ? "\" office:string-value=\"" + escapeAttribute(text)
                                      : std::string();
        return "<table:table-cell office:value-type=\"string" + value + "\"><text:p>" +
               escapeText(text, true) + "</text:p></table:table-cell>";
    }
    return "<c t=\"inlineStr\"><is><t xml:space=\"preserve\">" + escapeText(text, false) +
           "</t></is></c>";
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
    addEntry(zip, ods ? "content.xml" : "xl/worksheets/sheet1.xml", std::move(sheet),
             Compression::deflated);

    Response response(200,
                      ods ? "application/vnd.oasis.opendocument.spreadsheet"
                          : "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                      zip.finish());
    response.filename = "zentally-" + name + "." + format;
    return response;
}

}  // namespace ztl
