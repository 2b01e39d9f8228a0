// Who sees what: the one rule for which accounts a signed-in user sees. Everything a user
// reads hangs off accounts (entries, planned and recurring entries, debts, taxes, the
// balance histories), so the listings, lookups, reports, exports, the import's account
// choice and the dashboard all narrow their rows by this condition and by nothing else.
// Accounts shared with a user (ztl_account_shares_*) are seen like his own. A role that an
// access token limited to chosen accounts carries (Role::limitedToAccountsOf) reaches only
// those among them.
//
// The conditions are stateless and thread-safe: they build text and run no SQL. AccountRights
// asks the database the same rule for single accounts, on the caller's repository and thread.
#pragma once

#include <json/value.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/role.h"
#include "storage/repository.h"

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

// Whether `role` reaches every account without asking: an administrator's, unless an access
// token limits it to chosen accounts. Where this is false, ask AccountRights.
inline bool reachesEveryAccount(Role role) {
    return role.administrator() && role.accountLimit() == 0;
}

// Whether the user changes the account row `account` (with its "id_user") itself: its
// owner, or an administrator.
bool ownsAccount(Role role, std::int64_t userId, const Json::Value& account);
// The same for an account whose "id_user" is `owner` (its column's value, null when absent).
bool ownsAccountOf(Role role, std::int64_t userId, const Json::Value& owner);

// The table of the shares of the account table `accountTable`; std::logic_error for a table
// that is not an account table.
std::string_view sharesTable(std::string_view accountTable);

// Whether `table` is one of the three account tables, whose rows a user may not see.
inline bool isAccountTable(std::string_view table) {
    return table == "ztl_accounts_current" || table == "ztl_accounts_savings" ||
           table == "ztl_accounts_credit";
}

// A column by which a record names an account, and the account table it names.
struct AccountColumn {
    std::string_view name;
    std::string_view table;
};

// Every column of the record tables that names an account: an entry's current account, a
// credit card's, and the far end of a transfer.
inline constexpr std::array<AccountColumn, 5> accountColumns{{
    {"id_account", "ztl_accounts_current"},
    {"id_current_account", "ztl_accounts_current"},
    {"id_to_current", "ztl_accounts_current"},
    {"id_to_savings", "ztl_accounts_savings"},
    {"id_to_credit", "ztl_accounts_credit"},
}};

// How far a user reaches one account.
enum class AccountAccess {
    none,   // he does not see it (or it does not exist)
    read,   // he sees it, but may not book on it
    write,  // he may book on it
};

// What one user may do with single accounts, by the rule of visibleAccounts and
// writableAccounts. Remembers every answer it gave, so a listing asks for each account once;
// it lives for one request, inside which no share changes. Uses the caller's repository.
class AccountRights {
public:
    AccountRights(Repository& repository, Role role, std::int64_t userId);

    // How far the user reaches the account `id` (an integer) of the account table
    // `accountTable`; std::logic_error for a table that is not an account table.
    AccountAccess access(std::string_view accountTable, const Json::Value& id);

    // Whether the user may book on that account: change what it holds, or move money to or
    // from it.
    bool mayWrite(std::string_view accountTable, const Json::Value& id) {
        return access(accountTable, id) == AccountAccess::write;
    }

    // Whether the user may change or delete the stored row `row` of a record that hangs off
    // accounts (an entry, a planned or recurring one, a debt, a tax, a transfer): his role
    // writes, and he may book on every account the row names (its members of accountColumns
    // that are not null). A transfer is thus his to change only when both of its ends are.
    bool mayChangeEntry(const Json::Value& row);

private:
    Repository& repository_;
    Role role_;
    std::int64_t userId_;
    std::map<std::pair<std::string, std::int64_t>, AccountAccess> known_;
};

// Whether the user `userId` with `role` may book on the account `id` of `accountTable`.
inline bool mayWriteAccount(Repository& repository, Role role, std::int64_t userId,
                            std::string_view accountTable, const Json::Value& id) {
    return AccountRights(repository, role, userId).mayWrite(accountTable, id);
}

}  // namespace ztl
