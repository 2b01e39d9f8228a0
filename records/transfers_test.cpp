// Transfers through the records layer: both balances move in one write, every refusal of a
// posting applies and leaves both as they were, and a change or deletion takes the old
// posting back.
#include <gtest/gtest.h>

#include <string>

#include "core/json.h"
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

// Bob shares only his current account 2 with the partner, to write, and his card to read; his
// second current account and a savings account of his stay hidden from her. A transfer moves
// money of both of its ends, so she changes or deletes one only where she may book on both, as
// she creates one, whatever the change names.
class SharedTransfers : public Transfers {
protected:
    SharedTransfers() {
        partner.id = db().execute(
            "INSERT INTO ztl_users(username,is_admin,id_role,password) VALUES('pat',0,2,'x')", {});
        const Json::Int64 pat = partner.id;
        // Bob's savings in euros (4); the partner's current (7), savings (5) and card (2).
        db().execute(
            "INSERT INTO ztl_accounts_savings(id_user,id_currency,name,amount) "
            "VALUES(2,42,'Bob EUR savings',300),(?,42,'Pat savings',40)",
            {pat});
        db().execute(
            "INSERT INTO ztl_accounts_current(id_user,id_currency,name,amount) "
            "VALUES(?,42,'Pat EUR',100)",
            {pat});
        db().execute(
            "INSERT INTO ztl_accounts_credit(id_user,id_currency,name,amount) "
            "VALUES(?,42,'Pat card',0)",
            {pat});
        db().execute(
            "INSERT INTO ztl_account_shares_current(id_shared_account,id_user,may_write) "
            "VALUES(2,?,1)",
            {pat});
        db().execute(
            "INSERT INTO ztl_account_shares_credit(id_shared_account,id_user,may_write) "
            "VALUES(1,?,0)",
            {pat});
        // Bob's transfers: from his savings into the shared account, from it to his card and
        // to his second current account.
        fromSavings =
            write(
                "POST", "transfers", user, 0,
                R"({"id_account":2,"id_to_savings":4,"direction":"in","name":"From savings","date":1704067200,"amount":50})")
                ["id"]
                    .asInt64();
        toCard =
            write("POST", "transfers", user, 0, transfer(R"("id_to_credit":1,"amount":30)"))["id"]
                .asInt64();
        toSecond =
            write("POST", "transfers", user, 0, transfer(R"("id_to_current":5,"amount":20)"))["id"]
                .asInt64();
        // The partner's own, from the shared account into her savings.
        own = write("POST", "transfers", partner, 0,
                    transfer(R"("id_to_savings":5,"amount":10)"))["id"]
                  .asInt64();
    }

    // Every row a transfer's write could touch.
    Json::Value snapshot() {
        Json::Value tables(Json::arrayValue);
        for (const char* table :
             {"ztl_transfers", "ztl_accounts_current", "ztl_accounts_savings",
              "ztl_accounts_credit", "ztl_account_history_current", "ztl_account_history_savings"})
            tables.append(db().query(std::string("SELECT * FROM ") + table, {}));
        return tables;
    }

    Json::Value amount(const char* table, int id) {
        return single(
            db().query(std::string("SELECT amount FROM ") + table + " WHERE id=?", {id}))["amount"];
    }

    Who partner{2, 0, "pat"};
    std::int64_t fromSavings = 0;
    std::int64_t toCard = 0;
    std::int64_t toSecond = 0;
    std::int64_t own = 0;
};

TEST_F(SharedTransfers, ChangingOrDeletingNeedsWriteAccessToBothEnds) {
    // Bob's 637.5 + 50 - 30 - 20, less her 10.
    EXPECT_EQ(amount("ztl_accounts_current", 2).asDouble(), 627.5);
    EXPECT_EQ(amount("ztl_accounts_savings", 5).asDouble(), 50);
    const struct {
        const char* method;
        std::int64_t id;
        std::string body;
        const char* outcome;
    } refused[] = {
        // Savings to current, his savings hidden from her.
        {"PATCH", fromSavings, R"({"amount":9000})", "forbidden 403"},
        {"PATCH", fromSavings, R"({"direction":"out"})", "forbidden 403"},
        {"PATCH", fromSavings, R"({"id_to_savings":5})", "forbidden 403"},
        {"DELETE", fromSavings, "", "forbidden 403"},
        // Current to credit, his card shared with her to read.
        {"PATCH", toCard, R"({"amount":9000})", "forbidden 403"},
        {"PATCH", toCard, R"({"direction":"in"})", "forbidden 403"},
        {"PATCH", toCard, R"({"id_to_credit":2})", "forbidden 403"},
        {"DELETE", toCard, "", "forbidden 403"},
        // Current to current, his second account hidden from her.
        {"PATCH", toSecond, R"({"amount":9000})", "forbidden 403"},
        {"PATCH", toSecond, R"({"direction":"in"})", "forbidden 403"},
        {"PATCH", toSecond, R"({"id_to_current":7})", "forbidden 403"},
        {"DELETE", toSecond, "", "forbidden 403"},
        // Her own transfer may not be turned onto an end she may not book on.
        {"PATCH", own, R"({"id_to_savings":4})", "invalid_reference 422"},
        {"PATCH", own, R"({"id_to_savings":null,"id_to_current":5})", "invalid_reference 422"},
        {"PATCH", own, R"({"id_to_savings":null,"id_to_credit":1})", "forbidden 403"},
        {"POST", 0, transfer(R"("id_to_credit":1,"amount":5)"), "forbidden 403"},
        {"POST", 0, transfer(R"("id_to_savings":4,"amount":5)"), "invalid_reference 422"},
    };
    for (const auto& c : refused) {
        const std::string before = json(snapshot());
        EXPECT_EQ(tryWrite(c.method, "transfers", partner, c.id, c.body), c.outcome)
            << c.method << " " << c.id << " " << c.body;
        EXPECT_EQ(json(snapshot()), before) << c.method << " " << c.id << " " << c.body;
    }
    // The listing offers her no action on Bob's three, and him none on hers, whose far end
    // is her savings.
    const std::string his = "[" + std::to_string(fromSavings) + "," + std::to_string(toCard) + "," +
                            std::to_string(toSecond) + "]";
    EXPECT_EQ(json(list("transfers", partner)["readonly"]), his);
    EXPECT_EQ(json(list("transfers", user)["readonly"]), "[" + std::to_string(own) + "]");
    EXPECT_EQ(tryWrite("DELETE", "transfers", user, own), "forbidden 403");

    // Both ends hers to book on: she changes and deletes her own, and may redirect it to her
    // card.
    write("PATCH", "transfers", partner, own, R"({"amount":15})");
    EXPECT_EQ(amount("ztl_accounts_current", 2).asDouble(), 622.5);
    EXPECT_EQ(amount("ztl_accounts_savings", 5).asDouble(), 55);
    write("PATCH", "transfers", partner, own, R"({"id_to_savings":null,"id_to_credit":2})");
    EXPECT_EQ(amount("ztl_accounts_savings", 5).asDouble(), 40);
    EXPECT_EQ(amount("ztl_accounts_credit", 2).asDouble(), 15);
    write("DELETE", "transfers", partner, own);
    EXPECT_EQ(amount("ztl_accounts_current", 2).asDouble(), 637.5);
    EXPECT_EQ(amount("ztl_accounts_credit", 2).asDouble(), 0);
    // Bob keeps every right over his.
    EXPECT_EQ(tryWrite("PATCH", "transfers", user, fromSavings, R"({"amount":60})"), "ok");
    EXPECT_EQ(amount("ztl_accounts_savings", 4).asDouble(), 240);
}

}  // namespace
}  // namespace ztl::ledger
