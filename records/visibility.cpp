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
        return {};
    }
    return accounts(userId, accountTable, alias, false);
}

AccountCondition writableAccounts(Role role, std::int64_t userId, std::string_view accountTable,
                                  std::string_view alias) {
    if (role.administrator()) {
        sharesTable(accountTable);
        return {};
    }
    if (!role.mayWrite()) return {"0", {}};
    return accounts(userId, accountTable, alias, true);
}

bool ownsAccount(Role role, std::int64_t userId, const Json::Value& account) {
    return ownsAccountOf(role, userId, account["id_user"]);
}

bool ownsAccountOf(Role role, std::int64_t userId, const Json::Value& owner) {
    return role.administrator() || (owner.isIntegral() && owner.asInt64() == userId);
}

}  // namespace ztl
