/*
 * Turns a dataset name and request filters into the parts of a SELECT, and runs statements under a
 * row ceiling. datasetFor describes the table, selectData builds the clauses from that
 * description, and limitedQuery adds the limit and counts the result. Filter values never enter
 * the SQL text: they travel in params, which must keep the order of the question marks.
 */
#include "portability/dataset.h"

#include "core/text.h"
#include "records/records.h"

namespace ztl {

void Selection::filter(const std::string& condition, Json::Value value) {
    // One value is bound per call, so a condition must hold exactly one question mark.
    whereClause += whereClause.empty() ? " WHERE " : " AND ";
    whereClause += condition;
    params.push_back(std::move(value));
}

void require(bool ok, const char* code) {
    if (!ok) throw Error(code, 422);
}

Dataset datasetFor(std::string_view name) {
    // The balance histories belong to no record type: nobody writes them.
    if (name == "history/current" || name == "history/savings") {
        // The suffix picks both tables: "history/savings" reads ztl_account_history_savings joined
        // to ztl_accounts_savings.
        std::string kind(name.substr(std::string_view("history/").size()));
        return {"ztl_account_history_" + kind,
                "ztl_accounts_" + kind,
                "e.id_account",
                "a.id_currency",
                true,
                false};
    }
    const Resource& resource = resourceFor(name);
    if (resource.path == "users" || resource.path == "roles") throw Error("forbidden", 403);
    Dataset dataset;
    dataset.table = resource.table;
    // A table with its own user column holds the accounts themselves, so the row id is the account
    // id. With any other owner column than the two handled here, both expressions stay empty, and
    // selectData then treats the table as shared.
    if (resource.ownerColumn == "id_user") {
        dataset.accountColumn = "e.id";
        dataset.currencyColumn = "e.id_currency";
    } else if (resource.ownerColumn == "id_account") {
        // Income and the other entries take their account's currency; only expenses carry
        // their own.
        bool ownCurrency = name == "expenses" || name == "planned-expenses";
        dataset.joinTable = "ztl_accounts_current";
        dataset.accountColumn = "e.id_account";
        dataset.currencyColumn = ownCurrency ? "e.id_currency" : "a.id_currency";
        dataset.dated = true;
        dataset.planned = name == "planned-income" || name == "planned-expenses";
    }
    return dataset;
}

Selection selectData(const Dataset& dataset, const Filters& filters, int role,
                     std::int64_t userId) {
    Selection selection;
    selection.fromClause = " FROM " + dataset.table + " e";
    bool joined = !dataset.joinTable.empty();
    if (joined) selection.fromClause += " JOIN " + dataset.joinTable + " a ON a.id=e.id_account";
    // Administrators see every row; shared tables (categories, banks, ...) have no owner.
    if (role != 1 && !dataset.accountColumn.empty())
        selection.filter(joined ? "a.id_user=?" : "e.id_user=?", static_cast<Json::Int64>(userId));

    for (const auto& [key, text] : filters) {
        // The value is parsed before the key is looked at, so each filter must be an integer
        // whatever its name.
        std::int64_t value = integer(text);
        if (key == "from" || key == "to") {
            require(dataset.dated, "invalid_input");
            checkTime(value);
            selection.filter(key == "from" ? "e.date>=?" : "e.date<=?",
                             static_cast<Json::Int64>(value));
        } else if (key == "status") {
            require(dataset.planned, "invalid_input");
            selection.filter("e.status=?", static_cast<Json::Int64>(value));
        } else if (key == "id_account" || key == "id_currency") {
            const std::string& column =
                key == "id_account" ? dataset.accountColumn : dataset.currencyColumn;
            require(!column.empty() && value > 0, "invalid_input");
            // The column text comes from the dataset and not from the request, which is why it may
            // be joined into the SQL.
            selection.filter(column + "=?", static_cast<Json::Int64>(value));
        } else {
            require(false, "invalid_input");
        }
    }
    // The loop sees one bound at a time, so their order is checked afterwards. Equal bounds pass
    // and select a single second.
    auto from = filters.find("from");
    auto to = filters.find("to");
    if (from != filters.end() && to != filters.end())
        require(integer(to->second) >= integer(from->second), "invalid_input");
    return selection;
}

Json::Value limitedQuery(Repository& repository, const std::string& sql,
                         const std::vector<Json::Value>& params) {
    // The extra row tells a full result from one that was cut off: 5000 rows pass, 5001 mean there
    // is more. The limit is appended as text, so `sql` must not end in a LIMIT or a semicolon of
    // its own.
    Json::Value rows = repository.query(sql + " LIMIT " + std::to_string(rowLimit + 1), params);
    require(rows.size() <= rowLimit, "narrow_filters");
    return rows;
}

}  // namespace ztl
