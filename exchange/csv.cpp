#include "exchange/csv.h"

#include <algorithm>
#include <string_view>

#include "core/json.h"
#include "core/text.h"
#include "exchange/export_limit.h"
#include "exchange/number.h"

namespace ztl {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A spreadsheet program evaluates a cell that starts with one of these, also after leading
// blanks, and some take a cell that starts with a tab or a line break as a formula too.
bool formulaLike(std::string_view text) {
    if (text.empty()) return false;
    if (text.front() == '\t' || text.front() == '\r' || text.front() == '\n') return true;
    for (char c : text) {
        if (blank(c)) continue;
        return c == '=' || c == '+' || c == '-' || c == '@';
    }
    return false;
}

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    if (formulaLike(text)) out += '\'';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void appendField(std::string& out, const Json::Value& value) {
    if (value.isNull()) return;
    if (!value.isString()) {
        out += value.isBool() ? json(value) : exportNumber(value);
        return;
    }
    appendQuoted(out, value.asString());
}

void appendLine(std::string& out, const Json::Value& columns, const Json::Value* row) {
    bool first = true;
    for (const Json::Value& column : columns) {
        if (!first) out += ',';
        first = false;
        // The header line is the column names themselves.
        appendField(out, row == nullptr ? column : (*row)[column.asString()]);
    }
    out += "\r\n";
    checkExportSize(out.size());
}

// A day or a number needs no quotes: it holds neither separator, quotation mark nor line
// break, and a spreadsheet may take a quoted one for text.
void appendPeopleField(std::string& out, const Json::Value& value, CellKind kind,
                       const Notation& notation) {
    if (value.isString()) {
        appendQuoted(out, value.asString());
        return;
    }
    out += peopleText(value, kind, notation);
}

void appendPeopleLine(std::string& out, const std::vector<PeopleColumn>& columns,
                      const Json::Value* row, const Notation& notation) {
    const char separator = notation.decimalComma() ? ';' : ',';
    bool first = true;
    for (const PeopleColumn& column : columns) {
        if (!first) out += separator;
        first = false;
        if (row == nullptr)
            appendQuoted(out, column.header);
        else
            appendPeopleField(out, (*row)[column.name], column.kind, notation);
    }
    out += "\r\n";
    checkExportSize(out.size());
}

}  // namespace

std::string csvHeader(const Json::Value& columns) {
    std::string out;
    appendLine(out, columns, nullptr);
    return out;
}

void appendCsvLine(std::string& out, const RowView& row) {
    for (int column = 0; column < row.columns(); ++column) {
        if (column > 0) out += ',';
        switch (row.type(column)) {
            case RowView::Type::integer:
                appendJsonInteger(out, row.integer(column));
                break;
            case RowView::Type::real:
                out += exportNumber(row.real(column));
                break;
            case RowView::Type::text: {
                const std::string_view text = row.text(column);
                if (wellFormedUtf8(text))
                    appendQuoted(out, text);
                else
                    appendQuoted(out, repairedUtf8(text));
                break;
            }
            case RowView::Type::null:
                break;
        }
    }
    out += "\r\n";
    checkExportSize(out.size());
}

std::string csvField(const Json::Value& value) {
    std::string out;
    appendField(out, value);
    return out;
}

std::string csvText(const Json::Value& columns, const Json::Value& rows) {
    std::string out;
    // A guess at the size, within the ceiling, saves most of the copying of a growing text.
    out.reserve(std::min<std::size_t>(exportByteLimit, (rows.size() + 1) * columns.size() * 16));
    appendLine(out, columns, nullptr);
    for (const Json::Value& row : rows) appendLine(out, columns, &row);
    return out;
}

std::string peopleCsvText(const std::vector<PeopleColumn>& columns, const Json::Value& rows,
                          const Notation& notation) {
    std::string out = "\xEF\xBB\xBF";
    out.reserve(std::min<std::size_t>(exportByteLimit, (rows.size() + 1) * columns.size() * 16));
    appendPeopleLine(out, columns, nullptr, notation);
    for (const Json::Value& row : rows) appendPeopleLine(out, columns, &row, notation);
    return out;
}

}  // namespace ztl
