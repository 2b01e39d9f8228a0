#include "records/selection.h"

#include <utility>

#include "core/error.h"
#include "core/text.h"
#include "records/records.h"

namespace ztl {

void Selection::filter(const std::string& condition, Json::Value value) {
    whereClause += whereClause.empty() ? " WHERE " : " AND ";
    whereClause += condition;
    params.push_back(std::move(value));
}

void Selection::filter(const AccountCondition& condition) {
    if (condition.everything()) return;
    whereClause += whereClause.empty() ? " WHERE " : " AND ";
    whereClause += condition.sql;
    params.insert(params.end(), condition.params.begin(), condition.params.end());
}

void Selection::join(const std::string& clause, const std::vector<Json::Value>& values) {
    fromClause += clause;
    params.insert(params.begin() + static_cast<std::ptrdiff_t>(fromParams), values.begin(),
                  values.end());
    fromParams += values.size();
}

namespace {

// The balance histories belong to no record type: nobody writes them.
const std::array<DatasetName, 2> histories = {{
    {"history/current", "export.history_current"},
    {"history/savings", "export.history_savings"},
}};

// The administration tables are no data of the household.
bool administration(const Resource& resource) {
    return resource.path == "users" || resource.path == "roles";
}

void refuseUnless(bool ok) {
    if (!ok) throw Error(errors::invalidInput);
}

}  // namespace

Dataset datasetFor(std::string_view name) {
    for (const DatasetName& history : histories) {
        if (name != history.name) continue;
        std::string kind(name.substr(std::string_view("history/").size()));
        return {"ztl_account_history_" + kind,
                "ztl_accounts_" + kind,
                "e.id_account",
                "a.id_currency",
                true,
                false};
    }
    const Resource& resource = resourceFor(name);
    if (administration(resource)) throw Error(errors::forbidden);
    Dataset dataset;
    dataset.table = resource.table;
    dataset.dated = resource.dated;
    if (resource.ownerColumn == "id_user") {
        dataset.accountColumn = "e.id";
        dataset.currencyColumn = "e.id_currency";
    } else if (resource.ownerColumn == "id_account") {
        // Income and the other entries take their account's currency.
        dataset.joinTable = "ztl_accounts_current";
        dataset.accountColumn = "e.id_account";
        dataset.currencyColumn = resource.ownCurrency ? "e.id_currency" : "a.id_currency";
        dataset.planned = name == "planned-income" || name == "planned-expenses";
    }
    return dataset;
}

std::vector<DatasetName> datasetNames() {
    std::vector<DatasetName> names;
    for (const Resource& resource : resources)
        if (!administration(resource)) names.push_back({resource.path, resource.labelKey});
    names.insert(names.end(), histories.begin(), histories.end());
    return names;
}

bool takesFilter(const Dataset& dataset, std::string_view name) {
    if (name == "from" || name == "to") return dataset.dated;
    if (name == "status") return dataset.planned;
    if (name == "id_account") return !dataset.accountColumn.empty();
    if (name == "id_currency") return !dataset.currencyColumn.empty();
    return false;
}

std::string accountType(const Dataset& dataset) {
    if (dataset.accountColumn.empty()) return "";
    // An account table is read as "e" itself; the rows of every other owned table reach
    // their account through the join.
    const std::string& table = dataset.joinTable.empty() ? dataset.table : dataset.joinTable;
    for (const Resource& resource : resources)
        if (resource.table == table) return resource.path;
    return "";
}

AccountCondition visibleRows(Role role, std::int64_t userId, std::string_view accountTable,
                             std::string_view alias, std::string_view accountColumn) {
    if (accountColumn.empty()) return visibleAccounts(role, userId, accountTable, alias);
    AccountCondition accounts = visibleAccounts(role, userId, accountTable, "");
    if (!accounts.everything()) {
        const std::string column =
            (alias.empty() ? std::string() : std::string(alias) + ".") + std::string(accountColumn);
        accounts.sql = column + " IN (SELECT id FROM " + std::string(accountTable) + " WHERE " +
                       accounts.sql + ")";
    }
    return accounts;
}

Selection selectData(const Dataset& dataset, const Filters& filters, Role role,
                     std::int64_t userId) {
    Selection selection;
    selection.fromClause = " FROM " + dataset.table + " e";
    bool joined = !dataset.joinTable.empty();
    if (joined) selection.fromClause += " JOIN " + dataset.joinTable + " a ON a.id=e.id_account";
    // Rows of the accounts the user sees, and what hangs off them, as the listings choose
    // them. An account table is read as "e" itself.
    if (!dataset.accountColumn.empty())
        selection.filter(joined ? visibleRows(role, userId, dataset.joinTable, "e", "id_account")
                                : visibleRows(role, userId, dataset.table, "e", ""));

    for (const auto& [key, text] : filters) {
        std::int64_t value = integer(text);
        refuseUnless(takesFilter(dataset, key));
        if (key == "from" || key == "to") {
            checkTime(value);
            selection.filter(key == "from" ? "e.date>=?" : "e.date<=?",
                             static_cast<Json::Int64>(value));
        } else if (key == "status") {
            selection.filter("e.status=?", static_cast<Json::Int64>(value));
        } else {
            const std::string& column =
                key == "id_account" ? dataset.accountColumn : dataset.currencyColumn;
            refuseUnless(value > 0);
            selection.filter(column + "=?", static_cast<Json::Int64>(value));
        }
    }
    auto from = filters.find("from");
    auto to = filters.find("to");
    if (from != filters.end() && to != filters.end())
        refuseUnless(integer(to->second) >= integer(from->second));
    return selection;
}

}  // namespace ztl
