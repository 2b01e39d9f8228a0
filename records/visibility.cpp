#include "records/visibility.h"

#include <stdexcept>

namespace ztl {

namespace {

AccountCondition accounts(std::int64_t userId, std::string_view accountTable,
                          std::string_view alias, bool toWrite) {
    const std::string prefix = alias.empty() ? std::string() : std::string(alias) + ".";
    const Json::Value user = static_cast<Json::Int64>(userId);
    return {"(" + prefix + "id_user=? OR " + prefix + "id IN (SELECT id_shared_account FROM " +
                std::string(sharesTable(accountTable)) + " WHERE id_user=?" +
                (toWrite ? " AND may_write=1" : "") + "))",
            {user, user}};
}

// `condition` narrowed to the accounts an access token is limited to, when `role` carries
// such a limit: the token may reach fewer accounts than its user, never more.
AccountCondition narrowed(AccountCondition condition, Role role, std::string_view accountTable,
                          std::string_view alias) {
    if (role.accountLimit() == 0 || condition.sql == "0") return condition;
    const std::string prefix = alias.empty() ? std::string() : std::string(alias) + ".";
    const std::string column = accountTable == "ztl_accounts_current"   ? "id_current"
                               : accountTable == "ztl_accounts_savings" ? "id_savings"
                                                                        : "id_credit";
    const std::string limit = "(" + prefix + "id IN (SELECT " + column +
                              " FROM ztl_access_token_accounts WHERE id_token=?))";
    const Json::Value token = static_cast<Json::Int64>(role.accountLimit());
    if (condition.everything()) return {limit, {token}};
    condition.sql = "(" + condition.sql + " AND " + limit + ")";
    condition.params.push_back(token);
    return condition;
}

}  // namespace

std::string_view sharesTable(std::string_view accountTable) {
    if (accountTable == "ztl_accounts_current") return "ztl_account_shares_current";
    if (accountTable == "ztl_accounts_savings") return "ztl_account_shares_savings";
    if (accountTable == "ztl_accounts_credit") return "ztl_account_shares_credit";
    throw std::logic_error("Not an account table");
}

AccountCondition visibleAccounts(Role role, std::int64_t userId, std::string_view accountTable,
                                 std::string_view alias) {
    if (role.administrator()) {
        sharesTable(accountTable);  // the same refusal of a wrong table for everybody
        return narrowed({}, role, accountTable, alias);
    }
    return narrowed(accounts(userId, accountTable, alias, false), role, accountTable, alias);
}

AccountCondition writableAccounts(Role role, std::int64_t userId, std::string_view accountTable,
                                  std::string_view alias) {
    if (role.administrator()) {
        sharesTable(accountTable);
        return narrowed({}, role, accountTable, alias);
    }
    if (!role.mayWrite()) return {"0", {}};
    return narrowed(accounts(userId, accountTable, alias, true), role, accountTable, alias);
}

AccountRights::AccountRights(Repository& repository, Role role, std::int64_t userId)
    : repository_(repository), role_(role), userId_(userId) {}

AccountAccess AccountRights::access(std::string_view accountTable, const Json::Value& id) {
    // Ids are integers; anything else names no account (and SQLite would compare it as text).
    if (!id.isIntegral() || id.isBool()) {
        sharesTable(accountTable);
        return AccountAccess::none;
    }
    const std::pair<std::string, std::int64_t> key{std::string(accountTable), id.asInt64()};
    if (auto found = known_.find(key); found != known_.end()) return found->second;
    const AccountCondition visible = visibleAccounts(role_, userId_, accountTable, "");
    const AccountCondition writable = writableAccounts(role_, userId_, accountTable, "");
    // One row when he sees it, telling whether he may book on it too.
    std::vector<Json::Value> params = writable.params;
    params.emplace_back(static_cast<Json::Int64>(key.second));
    params.insert(params.end(), visible.params.begin(), visible.params.end());
    const Json::Value rows =
        repository_.query("SELECT " + (writable.everything() ? std::string("1") : writable.sql) +
                              " AS writable FROM " + key.first + " WHERE id=?" +
                              (visible.everything() ? "" : " AND " + visible.sql),
                          params);
    AccountAccess access = AccountAccess::none;
    if (!rows.empty())
        access = rows[0]["writable"].asInt64() != 0 ? AccountAccess::write : AccountAccess::read;
    known_.emplace(key, access);
    return access;
}

bool AccountRights::mayChangeEntry(const Json::Value& row) {
    if (!role_.mayWrite()) return false;
    for (const AccountColumn& column : accountColumns) {
        const Json::Value& id = row[std::string(column.name)];
        if (!id.isNull() && !mayWrite(column.table, id)) return false;
    }
    return true;
}

bool ownsAccount(Role role, std::int64_t userId, const Json::Value& account) {
    return ownsAccountOf(role, userId, account["id_user"]);
}

bool ownsAccountOf(Role role, std::int64_t userId, const Json::Value& owner) {
    return role.administrator() || (owner.isIntegral() && owner.asInt64() == userId);
}

}  // namespace ztl
