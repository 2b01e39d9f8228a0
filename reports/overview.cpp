// The dashboard's figures: the totals per currency of each kind of account, the debts and the
// latest expenses, over the accounts the reader sees.
#include <string>

#include "records/records.h"
#include "records/selection.h"
#include "reports/reports.h"

namespace ztl {
namespace {

// Sums of the amounts per currency of the accounts of one account table that the user sees.
Json::Value currencyTotals(Repository& repository, const std::string& table, Role role,
                           std::int64_t userId) {
    const AccountCondition owner = visibleRows(role, userId, table, "entry", "");
    return repository.query(
        "SELECT currency.id, currency.iso AS currency, currency.name, ztl_sum(entry.amount) AS "
        "amount FROM " +
            table + " entry JOIN ztl_currencies currency ON currency.id=entry.id_currency" +
            where({owner.sql}) + " GROUP BY currency.id ORDER BY currency.iso,currency.id",
        owner.params);
}

}  // namespace

Json::Value dashboardOverview(Repository& repository, Role role, std::int64_t userId) {
    // The entries of the accounts the user sees, chosen as the listings choose them.
    const AccountCondition accountOwner =
        visibleRows(role, userId, "ztl_accounts_current", "entry", "id_account");
    Json::Value answer;
    answer["current_accounts"] = currencyTotals(repository, "ztl_accounts_current", role, userId);
    answer["savings_accounts"] = currencyTotals(repository, "ztl_accounts_savings", role, userId);
    answer["credit_accounts"] = currencyTotals(repository, "ztl_accounts_credit", role, userId);
    answer["debts"] = repository.query(
        "SELECT currency.id,currency.iso AS currency,currency.name,ztl_sum(entry.amount) AS amount "
        "FROM ztl_debts entry JOIN ztl_accounts_current account ON account.id=entry.id_account "
        "JOIN ztl_currencies currency ON currency.id=account.id_currency" +
            where({accountOwner.sql}) + " GROUP BY currency.id ORDER BY currency.iso,currency.id",
        accountOwner.params);
    answer["recent_expenses"] = repository.query(
        "SELECT entry.id,entry.name,entry.amount,entry.date,currency.iso AS currency FROM "
        "ztl_expenses entry JOIN ztl_accounts_current account ON account.id=entry.id_account "
        "JOIN ztl_currencies currency ON currency.id=entry.id_currency" +
            where({accountOwner.sql}) + " ORDER BY entry.date DESC,entry.id DESC LIMIT 8",
        accountOwner.params);
    return answer;
}

}  // namespace ztl
