#include "records/transfers.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "records/records.h"

namespace ztl {
namespace {

// One end of a transfer: an account table and the account's id.
struct End {
    std::string table;
    Json::Value id;
};

// The end the money leaves and the end it reaches.
std::pair<End, End> endsOf(const Json::Value& transfer) {
    const End current{"ztl_accounts_current", transfer["id_account"]};
    End other{"ztl_accounts_credit", transfer["id_to_credit"]};
    if (!transfer["id_to_current"].isNull())
        other = {"ztl_accounts_current", transfer["id_to_current"]};
    else if (!transfer["id_to_savings"].isNull())
        other = {"ztl_accounts_savings", transfer["id_to_savings"]};
    if (transfer["direction"].asString() == "in") return {other, current};
    return {current, other};
}

bool isNumber(const Json::Value& value) { return value.isNumeric() && !value.isBool(); }

Json::Value accountOf(Repository& repository, const End& end) {
    return single(
        repository.query("SELECT amount,id_currency FROM " + end.table + " WHERE id=?", {end.id}));
}

double checkedBalance(double balance) {
    if (!withinMoneyLimit(balance)) throw Error(errors::invalidBalance);
    return balance;
}

void setBalance(Repository& repository, const End& end, double balance) {
    // The history triggers of current and savings accounts record the change.
    repository.execute("UPDATE " + end.table + " SET amount=? WHERE id=?", {balance, end.id});
}

// Balance changes by account (account table, id).
using Changes = std::map<std::pair<std::string, std::int64_t>, double>;

// What one transfer does to the balances it moves: `sign` 1 posts it, -1 takes it back.
void addChanges(Changes& changes, const Json::Value& transfer, double sign) {
    if (!isNumber(transfer["amount"])) return;
    const double amount = sign * transfer["amount"].asDouble();
    const auto [source, target] = endsOf(transfer);
    changes[{source.table, source.id.asInt64()}] -= amount;
    changes[{target.table, target.id.asInt64()}] += amount;
}

// Checks what a posting of `transfer` needs, in the order of the posting triggers.
void checkPostable(Repository& repository, const Json::Value& transfer) {
    const auto [source, target] = endsOf(transfer);
    const Json::Value from = accountOf(repository, source);
    const Json::Value to = accountOf(repository, target);
    if (from["amount"].isNull() || to["amount"].isNull())
        throw Error(errors::openingBalanceRequired);
    if (from["id_currency"] != to["id_currency"]) throw Error(errors::postingCurrencyMismatch);
    if (!isNumber(transfer["amount"])) throw Error(errors::postingAmountRequired);
}

// Applies the balance changes, one update per account, so a history shows no passing state.
// An account without a balance is left alone (only a withdrawal can meet one).
void applyChanges(Repository& repository, const Changes& changes) {
    for (const auto& [account, change] : changes) {
        const End end{account.first, Json::Int64(account.second)};
        const Json::Value balance = accountOf(repository, end)["amount"];
        if (change == 0 || balance.isNull()) continue;
        if (!isNumber(balance)) throw Error(errors::invalidBalance);
        setBalance(repository, end, checkedBalance(balance.asDouble() + change));
    }
}

}  // namespace

Json::Value storedTransfer(Repository& repository, const Json::Value& id) {
    return single(repository.query(
        "SELECT id,id_account,id_to_current,id_to_savings,id_to_credit,direction,amount FROM "
        "ztl_transfers WHERE id=?",
        {id}));
}

void postTransfer(Repository& repository, const Json::Value& transfer) {
    checkPostable(repository, transfer);
    Changes changes;
    addChanges(changes, transfer, 1);
    applyChanges(repository, changes);
}

void withdrawTransfer(Repository& repository, const Json::Value& transfer) {
    Changes changes;
    addChanges(changes, transfer, -1);
    applyChanges(repository, changes);
}

void repostTransfer(Repository& repository, const Json::Value& before, const Json::Value& after) {
    checkPostable(repository, after);
    Changes changes;
    addChanges(changes, before, -1);
    addChanges(changes, after, 1);
    applyChanges(repository, changes);
}

bool accountHasTransfers(Repository& repository, const std::string& table, const Json::Value& id) {
    std::string condition = "id_to_credit=?";
    if (table == "ztl_accounts_current") condition = "id_account=? OR id_to_current=?";
    if (table == "ztl_accounts_savings") condition = "id_to_savings=?";
    std::vector<Json::Value> params{id};
    if (table == "ztl_accounts_current") params.push_back(id);
    return !repository.query("SELECT 1 FROM ztl_transfers WHERE " + condition + " LIMIT 1", params)
                .empty();
}

}  // namespace ztl
