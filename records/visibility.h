// Who sees what: the one rule for which accounts a signed-in user sees. Everything a user
// reads hangs off accounts (entries, planned and recurring entries, debts, taxes, the
// balance histories), so the listings, lookups, reports, exports, the import's account
// choice and the dashboard all narrow their rows by this condition and by nothing else.
// Accounts shared with a user (ztl_account_shares_*) are seen like his own.
//
// Stateless and thread-safe; it builds text and runs no SQL.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/role.h"

namespace ztl {

// An SQL condition and the values bound to it.
struct AccountCondition {
    std::string sql;                  // "" when every account is visible
    std::vector<Json::Value> params;  // one per "?" in sql, in text order

    bool everything() const { return sql.empty(); }
};

// The accounts of the account table `accountTable` (ztl_accounts_current,
// ztl_accounts_savings or ztl_accounts_credit; std::logic_error for any other) that the user
// `userId` with `role` sees, as a condition over a row of it named `alias` (empty for the
// table's bare columns): administrators see every account, everybody else his own and those
// shared with him, to read or to write.
AccountCondition visibleAccounts(Role role, std::int64_t userId, std::string_view accountTable,
                                 std::string_view alias);

// The accounts, among those visibleAccounts gives, that the user may book on: all for
// administrators, none for a role that writes nothing, else his own and those shared with
// him to write. A share lets its user book entries on the account, never change or delete the
// account itself or its shares: that stays with the owner (ownsAccount).
AccountCondition writableAccounts(Role role, std::int64_t userId, std::string_view accountTable,
                                  std::string_view alias);

// Whether the user changes the account row `account` (with its "id_user") itself: its
// owner, or an administrator.
bool ownsAccount(Role role, std::int64_t userId, const Json::Value& account);
// The same for an account whose "id_user" is `owner` (its column's value, null when absent).
bool ownsAccountOf(Role role, std::int64_t userId, const Json::Value& owner);

// The table of the shares of the account table `accountTable`; std::logic_error for a table
// that is not an account table.
std::string_view sharesTable(std::string_view accountTable);

}  // namespace ztl
