#include "portability/csv.h"

#include <algorithm>
#include <string_view>

#include "core/json.h"
#include "portability/export_limit.h"
#include "portability/number.h"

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

void appendField(std::string& out, const Json::Value& value) {
    if (value.isNull()) return;
    if (!value.isString()) {
        out += value.isBool() ? json(value) : exportNumber(value);
        return;
    }
    const std::string text = value.asString();
    out += '"';
    if (formulaLike(text)) out += '\'';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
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

}  // namespace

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

}  // namespace ztl
