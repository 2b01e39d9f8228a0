#include "records/json_rows.h"

#include <map>

#include "core/json.h"
#include "core/text.h"

namespace ztl {
namespace {

// The object members of a row: ordered by their names' bytes as a JSON object orders its
// members (a malformed name as it reads once repaired), each with the last column of that
// name, and each name already quoted as the writer quotes it.
std::vector<std::pair<std::string, int>> membersOf(const RowView& row) {
    std::map<std::string, int> columns;
    for (int column = 0; column < row.columns(); ++column) {
        const std::string_view name = row.name(column);
        columns[wellFormedUtf8(name) ? std::string(name) : repairedUtf8(name)] = column;
    }
    std::vector<std::pair<std::string, int>> members;
    members.reserve(columns.size());
    for (const auto& [name, column] : columns) {
        std::string quoted;
        appendJsonText(quoted, name);
        members.emplace_back(quoted + ":", column);
    }
    return members;
}

}  // namespace

void JsonRows::add(const RowView& row) {
    if (rows_ == 0) members_ = membersOf(row);
    if (rows_ > 0) text_.push_back(',');
    text_.push_back('{');
    bool first = true;
    for (const auto& [name, column] : members_) {
        if (!first) text_.push_back(',');
        first = false;
        text_ += name;
        switch (row.type(column)) {
            case RowView::Type::integer:
                appendJsonInteger(text_, row.integer(column));
                break;
            case RowView::Type::real:
                appendJsonReal(text_, row.real(column));
                break;
            case RowView::Type::text:
                appendJsonText(text_, row.text(column));
                break;
            case RowView::Type::null:
                text_ += "null";
                break;
        }
    }
    text_.push_back('}');
    ++rows_;
}

}  // namespace ztl
