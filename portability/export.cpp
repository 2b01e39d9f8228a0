// The dataset export: request checks, the columns a table offers (its own, a label per
// reference, the currency it is kept in), the preview and the CSV and workbook files. Bank
// statements are written by transactionExport.
#include <json/value.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "portability/csv.h"
#include "portability/dataset.h"
#include "portability/export.h"
#include "portability/portability.h"
#include "portability/spreadsheet.h"
#include "portability/statement.h"
#include "records/records.h"

namespace ztl {

const ExportFormat* exportFormat(std::string_view name) {
    for (const ExportFormat& format : exportFormats)
        if (format.name == name) return &format;
    return nullptr;
}

bool statementDataset(std::string_view name) { return name == "expenses" || name == "income"; }

namespace {

// Column name and the expression that yields it, in the order they are offered.
using ColumnMap = std::vector<std::pair<std::string, std::string>>;

Filters filtersOf(const Json::Value& input) {
    Filters filters;
    if (!input.isMember("filters")) return filters;
    const Json::Value& members = input["filters"];
    require(members.isObject(), errors::invalidInput);
    for (const std::string& key : members.getMemberNames()) {
        const Json::Value& value = members[key];
        if (value.isString()) {
            filters[key] = value.asString();
        } else if (value.isIntegral() && value.isInt64()) {
            filters[key] = std::to_string(value.asInt64());
        } else if (value.isIntegral() && value.isUInt64()) {
            filters[key] = std::to_string(value.asUInt64());
        } else {
            require(false, errors::invalidInput);
        }
    }
    return filters;
}

// Adds the label joins to the selection on the way.
ColumnMap discoverColumns(Repository& repository, const Dataset& dataset, Selection& selection,
                          Role role, std::int64_t userId) {
    ColumnMap columns;
    bool ownCurrency = false;
    for (const Json::Value& row : repository.tableColumns(dataset.table)) {
        std::string name = row["name"].asString();
        ownCurrency = ownCurrency || name == "id_currency";
        columns.emplace_back(name, "e." + name);
    }
    for (const Json::Value& row : repository.foreignKeys(dataset.table)) {
        const std::string from = row["from"].asString();
        const std::string ref = row["table"].asString();
        const std::string alias = "ref_" + from;
        std::string join = " LEFT JOIN " + ref + " " + alias + " ON " + alias + ".id=e." + from;
        // A current account the user does not see may be referenced; its name is not his
        // to read.
        AccountCondition visible;
        if (ref == "ztl_accounts_current")
            visible = visibleAccounts(role, userId, "ztl_accounts_current", alias);
        if (!visible.everything()) join += " AND " + visible.sql;
        selection.join(join, visible.params);
        columns.emplace_back(from + "_label", labelFor(ref, alias));
    }
    if (!dataset.currencyColumn.empty() && !ownCurrency) {
        selection.fromClause +=
            " JOIN ztl_currencies currency ON currency.id=" + dataset.currencyColumn;
        columns.emplace_back("id_currency", "currency.id");
        columns.emplace_back("id_currency_label", labelFor("ztl_currencies", "currency"));
    }
    return columns;
}

// The requested columns in request order, checked against what the table offers.
Json::Value chosenColumns(const Json::Value& input, const ColumnMap& available) {
    Json::Value requested(Json::arrayValue);
    if (input.isMember("columns")) {
        requested = input["columns"];
    } else {
        for (const auto& column : available) requested.append(column.first);
    }
    require(requested.isArray() && !requested.empty() && requested.size() <= available.size(),
            errors::invalidInput);
    std::set<std::string> seen;
    for (const Json::Value& name : requested) {
        require(name.isString() && seen.insert(name.asString()).second, errors::invalidInput);
        bool known = false;
        for (const auto& column : available) known = known || column.first == name.asString();
        require(known, errors::invalidInput);
    }
    return requested;
}

}  // namespace

Response exportData(Repository& repository, const Json::Value& input, bool download, Role role,
                    std::int64_t userId) {
    require(input.isObject() && input["dataset"].isString(), errors::invalidInput);
    const std::string name = input["dataset"].asString();
    std::string format = "csv";
    if (input.isMember("format")) {
        require(input["format"].isString(), errors::invalidInput);
        format = input["format"].asString();
    }
    const ExportFormat* chosen = exportFormat(format);
    require(chosen != nullptr, errors::exportFormat);
    const Dataset dataset = datasetFor(name);
    Selection selection = selectData(dataset, filtersOf(input), role, userId);

    if (chosen->statement) {
        require(statementDataset(name), errors::exportTransactionDataset);
        require(!input.isMember("columns"), errors::exportFixedColumns);
        return transactionExport(repository, name, dataset, selection, format, download);
    }

    const ColumnMap available = discoverColumns(repository, dataset, selection, role, userId);
    const Json::Value columns = chosenColumns(input, available);
    std::string selectList;
    for (const Json::Value& column : columns) {
        for (const auto& [columnName, expression] : available)
            if (columnName == column.asString()) {
                if (!selectList.empty()) selectList += ",";
                selectList += expression + " AS " + columnName;
            }
    }
    const std::string tail = selection.fromClause + selection.whereClause;
    const Json::Int64 total =
        repository.query("SELECT COUNT(*) AS n" + tail, selection.params)[0]["n"].asInt64();
    const std::string data = "SELECT " + selectList + tail + " ORDER BY e.id";

    if (!download) {
        Json::Value answer(Json::objectValue);
        Json::Value& all = answer["columns"] = Json::arrayValue;
        for (const auto& column : available) all.append(column.first);
        answer["total"] = total;
        answer["limit"] = static_cast<Json::UInt64>(rowLimit);
        answer["items"] = repository.query(data + " LIMIT 10", selection.params);
        return Response(200, "application/json; charset=utf-8", json(answer));
    }
    require(total <= static_cast<Json::Int64>(rowLimit), errors::narrowFilters);
    std::string base = name;
    for (char& c : base)
        if (c == '/') c = '-';
    const Json::Value rows = limitedQuery(repository, data, selection.params);
    if (format == "xlsx" || format == "ods") return spreadsheet(format, base, columns, rows);
    Response response(200, "text/csv; charset=utf-8", csvText(columns, rows));
    response.filename = "zentally-" + base + ".csv";
    return response;
}

}  // namespace ztl
