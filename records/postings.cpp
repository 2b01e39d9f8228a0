#include "records/postings.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "records/transfers.h"

namespace ztl {
namespace {

// How an entry moves its account's balance: income adds its amount, an expense takes it off.
// Only these two tables are posted by the schema's triggers.
std::optional<double> postingSign(const Resource& resource) {
    if (resource.table == "ztl_income") return 1.0;
    if (resource.table == "ztl_expenses") return -1.0;
    return std::nullopt;
}

bool isNumber(const Json::Value& value) {
    Json::ValueType type = value.type();
    return type == Json::intValue || type == Json::uintValue || type == Json::realValue;
}

// A balance the triggers accept (a finite number; SQLite makes NaN a NULL, which the
// triggers refuse as well) that a double still holds to the cent.
double checkedBalance(double balance) {
    if (!withinMoneyLimit(balance)) throw Error(errors::invalidBalance);
    return balance;
}

struct Account {
    Json::Value amount;  // the balance, null before the opening balance is entered
    Json::Value currency;
};

Account account(Repository& repository, const Json::Value& id) {
    Json::Value row = single(
        repository.query("SELECT amount,id_currency FROM ztl_accounts_current WHERE id=?", {id}));
    return {row["amount"], row["id_currency"]};
}

// A balance that is neither NULL nor a number was never written by a posting; the
// triggers refuse to post onto it, and so does taking a posting back.
double balanceOf(const Account& account) {
    if (!isNumber(account.amount)) throw Error(errors::invalidBalance);
    return account.amount.asDouble();
}

void setBalance(Repository& repository, const Json::Value& id, double balance) {
    // The history trigger records the change, as it does for postings.
    repository.execute("UPDATE ztl_accounts_current SET amount=? WHERE id=?", {balance, id});
}

// The balance `account` would have without the posting of `entry`; unchanged when the entry
// was never posted (no amount) or the account has no balance.
Json::Value withoutPosting(const Account& account, const Json::Value& entry, double sign) {
    if (account.amount.isNull() || !isNumber(entry["amount"])) return account.amount;
    return checkedBalance(balanceOf(account) - sign * entry["amount"].asDouble());
}

// The balance after posting `entry` onto `balance`, refused in the order and on the
// conditions of the posting triggers.
double withPosting(const Json::Value& balance, const Json::Value& currency,
                   const Json::Value& entry, double sign) {
    if (balance.isNull()) throw Error(errors::openingBalanceRequired);
    if (sign < 0 && currency != entry["id_currency"]) throw Error(errors::postingCurrencyMismatch);
    if (!isNumber(entry["amount"])) throw Error(errors::postingAmountRequired);
    if (!isNumber(balance)) throw Error(errors::invalidBalance);
    return checkedBalance(balance.asDouble() + sign * entry["amount"].asDouble());
}

// After a new entry was inserted and the posting triggers moved its account's balance:
// "invalid_balance" (422) when that balance now lies beyond moneyLimit. The triggers check
// only that a balance is a number; the bound is kept here.
void checkPostedBalance(Repository& repository, const Resource& resource, std::int64_t id) {
    if (!postingSign(resource)) return;
    Json::Value rows = repository.query(
        "SELECT account.amount FROM " + resource.table +
            " AS entry JOIN ztl_accounts_current AS account ON account.id=entry.id_account"
            " WHERE entry.id=?",
        {static_cast<Json::Int64>(id)});
    if (!rows.empty() && isNumber(rows[0]["amount"])) checkedBalance(rows[0]["amount"].asDouble());
}

}  // namespace

std::int64_t insertEntry(Repository& repository, const Resource& resource, const Json::Value& row) {
    std::string columns;
    std::string placeholders;
    std::vector<Json::Value> values;
    for (const std::string& name : row.getMemberNames()) {
        columns += (columns.empty() ? "" : ",") + name;
        placeholders += placeholders.empty() ? "?" : ",?";
        values.push_back(row[name]);
    }
    std::int64_t id = repository.execute(
        "INSERT INTO " + resource.table + " (" + columns + ") VALUES (" + placeholders + ")",
        values);
    if (resource.table == "ztl_transfers")
        postTransfer(repository, storedTransfer(repository, Json::Int64(id)));
    checkPostedBalance(repository, resource, id);
    return id;
}

void checkCurrencyChange(Repository& repository, const Resource& resource,
                         const Json::Value& before, const Json::Value& body) {
    if (resource.ownerColumn != "id_user" || !body.isMember("id_currency") ||
        body["id_currency"].isNull())
        return;
    if (number(body["id_currency"]) == before["id_currency"].asInt64()) return;
    if (accountHasTransfers(repository, resource.table, before["id"]))
        throw Error(errors::accountHasPostings);
    if (resource.table != "ztl_accounts_current") return;
    Json::Value posted = repository.query(
        "SELECT 1 FROM ztl_income WHERE id_account=? UNION ALL "
        "SELECT 1 FROM ztl_expenses WHERE id_account=? LIMIT 1",
        {before["id"], before["id"]});
    if (!posted.empty()) throw Error(errors::accountHasPostings);
}

void withdrawPosting(Repository& repository, const Resource& resource, const Json::Value& entry) {
    if (resource.table == "ztl_transfers") return withdrawTransfer(repository, entry);
    std::optional<double> sign = postingSign(resource);
    if (!sign) return;
    Account old = account(repository, entry["id_account"]);
    Json::Value balance = withoutPosting(old, entry, *sign);
    if (balance != old.amount) setBalance(repository, entry["id_account"], balance.asDouble());
}

void repostChanged(Repository& repository, const Resource& resource, const Json::Value& before) {
    if (resource.table == "ztl_transfers") {
        // Taken back as it was and posted as it is, under the rules of a new posting.
        repostTransfer(repository, before, storedTransfer(repository, before["id"]));
        return;
    }
    std::optional<double> sign = postingSign(resource);
    if (!sign) return;
    const bool expense = *sign < 0;
    Json::Value after = single(repository.query(
        expense ? "SELECT id_account,amount,id_currency FROM ztl_expenses WHERE id=?"
                : "SELECT id_account,amount FROM ztl_income WHERE id=?",
        {before["id"]}));
    if (after["amount"] == before["amount"] && after["id_account"] == before["id_account"] &&
        (!expense || after["id_currency"] == before["id_currency"]))
        return;

    Account old = account(repository, before["id_account"]);
    Json::Value withdrawn = withoutPosting(old, before, *sign);
    if (after["id_account"] == before["id_account"]) {
        // One account: one change of its balance, so its history shows no passing state.
        double balance = withPosting(withdrawn, old.currency, after, *sign);
        if (Json::Value(balance) != old.amount)
            setBalance(repository, after["id_account"], balance);
        return;
    }
    if (withdrawn != old.amount) setBalance(repository, before["id_account"], withdrawn.asDouble());
    Account target = account(repository, after["id_account"]);
    setBalance(repository, after["id_account"],
               withPosting(target.amount, target.currency, after, *sign));
}

}  // namespace ztl
