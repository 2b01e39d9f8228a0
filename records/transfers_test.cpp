// Transfers through the records layer: both balances move in one write, every refusal of a
// posting applies and leaves both as they were, and a change or deletion takes the old
// posting back.
#include <gtest/gtest.h>

#include <string>

#include "records/ledger_fixture.h"
#include "records/records.h"

namespace ztl::ledger {
namespace {

class Transfers : public Ledger {
protected:
    // The balances of Bob's current accounts 2 and 5, his credit card and his savings.
    std::string balances() {
        const auto of = [&](const char* table, int id) {
            const Json::Value amount = single(db().query(
                std::string("SELECT amount FROM ") + table + " WHERE id=?", {id}))["amount"];
            return amount.isNull() ? std::string("null") : std::to_string(amount.asDouble());
        };
        return of("ztl_accounts_current", 2) + " " + of("ztl_accounts_current", 5) + " " +
               of("ztl_accounts_credit", 1) + " " + of("ztl_accounts_savings", 2);
    }

    std::string transfer(const std::string& members) {
        return R"({"id_account":2,"direction":"out","name":"Saving","date":1704067200,)" + members +
               "}";
    }
};

TEST_F(Transfers, EveryRefusalOfAPostingLeavesBothBalances) {
    const std::string before = balances();
    EXPECT_EQ(before, "637.500000 170.000000 0.000000 70.000000");
    const struct {
        std::string body;
        const char* outcome;
    } cases[] = {
        {transfer(R"("id_to_savings":2,"amount":10)"), "posting_currency_mismatch 422"},
        // His dollar account has no opening balance yet.
        {transfer(R"("id_to_current":3,"amount":10)"), "opening_balance_required 422"},
        {transfer(R"("id_to_current":5,"amount":0)"), "constraint 409"},
        {transfer(R"("id_to_current":5,"amount":-5)"), "constraint 409"},
        {transfer(R"("id_to_current":5,"id_to_credit":1,"amount":5)"), "constraint 409"},
        {transfer(R"("amount":5)"), "constraint 409"},
        {transfer(R"("id_to_current":2,"amount":5)"), "constraint 409"},
        {transfer(R"("id_to_current":1,"amount":5)"), "invalid_reference 422"},
        {transfer(R"("id_to_current":5,"amount":999999999999)"), "invalid_balance 422"},
        {R"({"id_account":2,"id_to_current":5,"amount":5,"date":0,"name":"x","direction":"sideways"})",
         "constraint 409"},
    };
    for (const auto& c : cases) {
        const Json::Value history = db().query("SELECT * FROM ztl_account_history_current", {});
        EXPECT_EQ(tryWrite("POST", "transfers", user, 0, c.body), c.outcome) << c.body;
        EXPECT_EQ(balances(), before) << c.body;
        EXPECT_EQ(db().query("SELECT * FROM ztl_account_history_current", {}), history) << c.body;
    }
    EXPECT_EQ(count("ztl_transfers"), 0);
}

TEST_F(Transfers, BothBalancesMoveAndComeBack) {
    const std::string before = balances();
    const auto historyOfSecond = [&] {
        return db()
            .query("SELECT id FROM ztl_account_history_current WHERE id_account=5", {})
            .size();
    };
    const std::size_t earlier = historyOfSecond();
    const std::int64_t toSecond =
        write("POST", "transfers", user, 0, transfer(R"("id_to_current":5,"amount":100)"))["id"]
            .asInt64();
    EXPECT_EQ(balances(), "537.500000 270.000000 0.000000 70.000000");
    const std::int64_t card =
        write("POST", "transfers", user, 0, transfer(R"("id_to_credit":1,"amount":50)"))["id"]
            .asInt64();
    EXPECT_EQ(balances(), "487.500000 270.000000 50.000000 70.000000");
    // Money coming back into the current account.
    write("PATCH", "transfers", user, card, R"({"direction":"in","amount":20})");
    EXPECT_EQ(balances(), "557.500000 270.000000 -20.000000 70.000000");
    write("PATCH", "transfers", user, toSecond, R"({"amount":30.25})");
    EXPECT_EQ(balances(), "627.250000 200.250000 -20.000000 70.000000");
    // A change the posting refuses leaves the earlier posting in place.
    EXPECT_EQ(tryWrite("PATCH", "transfers", user, toSecond, R"({"amount":999999999999})"),
              "invalid_balance 422");
    EXPECT_EQ(balances(), "627.250000 200.250000 -20.000000 70.000000");
    // The second account's history holds the transfer and its change, one row each.
    EXPECT_EQ(historyOfSecond(), earlier + 2);
    EXPECT_EQ(tryWrite("PATCH", "accounts/current", user, 5, R"({"id_currency":140})"),
              "account_has_postings 409");
    write("DELETE", "transfers", user, toSecond);
    write("DELETE", "transfers", user, card);
    EXPECT_EQ(balances(), before);
}

// A transfer belongs to its current account: others see and book it as they see and book
// there, and the other end must be an account they may book on too.
TEST_F(Transfers, TheAccountsRuleAppliesToBothEnds) {
    const std::int64_t id =
        write("POST", "transfers", user, 0, transfer(R"("id_to_current":5,"amount":10)"))["id"]
            .asInt64();
    EXPECT_EQ(ids(list("transfers", user)), std::to_string(id));
    EXPECT_EQ(ids(list("transfers", admin)), std::to_string(id));
    EXPECT_EQ(ids(list("transfers", reader)), "");
    EXPECT_EQ(tryWrite("DELETE", "transfers", reader, id), "forbidden 403");
    EXPECT_EQ(
        tryWrite(
            "POST", "transfers", reader, 0,
            R"({"id_account":4,"id_to_savings":3,"direction":"out","name":"x","date":0,"amount":1})"),
        "forbidden 403");
    // An administrator moves money between any two accounts of one currency.
    EXPECT_EQ(
        tryWrite(
            "POST", "transfers", admin, 0,
            R"({"id_account":1,"id_to_savings":1,"direction":"out","name":"x","date":0,"amount":1})"),
        "ok");
}

}  // namespace
}  // namespace ztl::ledger
