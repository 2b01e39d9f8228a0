// The one selection of readable rows: which rows of a record table (or of a balance history)
// a signed-in user reads, narrowed by a request's filters. The listings, the lookups, the
// reports, the exports and the import all narrow their rows by visibleRows, the condition
// this builds on (records/visibility.h); selectData is its form for the readers that join an
// account table and filter by day, account, currency and status (reports, exports, the
// import's duplicates).
//
// A Dataset says how a readable table is read: its table (always under the alias "e"), the
// current or savings account table joined under "a", and which expressions hold the row's
// account and currency. Every filter value is a bound parameter. Nothing here keeps state or
// runs SQL; it is thread-safe. Expected failures are ztl::Error with the code and status the
// router answers with.
#pragma once

#include <json/value.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/role.h"
#include "records/visibility.h"

namespace ztl {

// Query filters by name, visited in ascending key order: "from", "id_account",
// "id_currency", "status", "to" (raw decimal texts, as the HTTP front end keeps them).
using Filters = std::map<std::string, std::string>;

struct Dataset {
    std::string table;           // read as "e"
    std::string joinTable;       // joined as "a" on a.id=e.id_account; may be empty
    std::string accountColumn;   // the row's account id; non-empty means owned by a user
    std::string currencyColumn;  // the row's currency id; may be empty
    bool dated = false;          // "from" and "to" apply to e.date
    bool planned = false;        // "status" applies to e.status
};

// The FROM and WHERE part of a statement and its parameters, one per "?" in text order:
// those of the FROM part first, then those of the WHERE part.
struct Selection {
    std::string fromClause;   // " FROM ..."
    std::string whereClause;  // empty, or " WHERE a AND b"
    std::vector<Json::Value> params;
    std::size_t fromParams = 0;  // how many of params belong to fromClause

    // Appends `condition` with " WHERE " or " AND " and binds `value` to its "?".
    void filter(const std::string& condition, Json::Value value);
    // Appends `condition` likewise; nothing when it is empty (every account is visible).
    void filter(const AccountCondition& condition);
    // Appends `clause` to the FROM part and binds `values` to its "?"s, after those of the
    // earlier joins and before those of the WHERE part.
    void join(const std::string& clause, const std::vector<Json::Value>& values);
};

// The dataset of `name`: "history/current" and "history/savings" (the balance histories),
// or a record-catalogue path. An unknown name is "not_found" (404); "users" and "roles"
// are "forbidden" (403).
Dataset datasetFor(std::string_view name);

// A name datasetFor takes, with the locale key of the data's title.
struct DatasetName {
    std::string name;
    std::string labelKey;
};

// Every name datasetFor takes: the record types in catalogue order, then the two balance
// histories.
std::vector<DatasetName> datasetNames();

// Every filter selectData knows, in the order Filters visits them.
inline constexpr std::array<std::string_view, 5> filterNames = {"from", "id_account", "id_currency",
                                                                "status", "to"};

// True when selectData takes the filter `name` for `dataset`: "from" and "to" for a dated
// one, "status" for a planned one, "id_account" and "id_currency" where it has such a column.
bool takesFilter(const Dataset& dataset, std::string_view name);

// The record type whose ids the "id_account" filter of `dataset` takes: the account table
// itself, or the accounts its rows hang off. Empty when the dataset takes no account.
std::string accountType(const Dataset& dataset);

// The rows of a table owned through the accounts of `accountTable` that the user sees, as a
// condition over the row `alias` ("" for its bare columns). With `accountColumn` empty the
// rows are those accounts themselves; otherwise it is the row's column that names its account
// ("id_account"), and the row is seen when that account is. Shared tables (categories,
// banks, ...) have no owner and take no condition: the caller adds none.
AccountCondition visibleRows(Role role, std::int64_t userId, std::string_view accountTable,
                             std::string_view alias, std::string_view accountColumn);

// The rows of `dataset` that the user with `role` and `userId` may read (visibleRows),
// narrowed by `filters`. Conditions come in the order ownership, "from", "id_account",
// "id_currency", "status", "to". A value that is not a decimal 64-bit integer, a key the
// dataset does not take, an id below 1, a date outside the years 1 to 9999 or "to" before
// "from" is "invalid_input" (422).
Selection selectData(const Dataset& dataset, const Filters& filters, Role role,
                     std::int64_t userId);

}  // namespace ztl
