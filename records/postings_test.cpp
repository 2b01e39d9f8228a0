// Balances after income and expenses are changed or deleted: the posting triggers post an
// entry when it is inserted, and writeResource takes the posting back when the entry goes
// away or its amount, account or currency changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.h"
#include "records/ledger_fixture.h"
#include "records/records.h"

namespace ztl::ledger {
namespace {

class Postings : public Ledger {
protected:
    // Balance and history rows of the six fixture accounts.
    Json::Value accounts() {
        Json::Value all(Json::objectValue);
        all["balances"] = db().query("SELECT id,amount FROM ztl_accounts_current ORDER BY id", {});
        all["history"] = db().query(
            "SELECT id,id_account,amount FROM ztl_account_history_current ORDER BY id", {});
        return all;
    }
    // The balances that the history appended since `mark` records for `account`, in order.
    std::string historySince(const Json::Value& mark, std::int64_t account) {
        std::string text;
        Json::Value rows = db().query(
            "SELECT amount FROM ztl_account_history_current WHERE id_account=? AND id>? "
            "ORDER BY id",
            {account, static_cast<Json::Int64>(mark["history"].size())});
        for (const Json::Value& row : rows) {
            if (!text.empty()) text += ",";
            text += json(row["amount"]);
        }
        return text;
    }
};

TEST_F(Postings, DeletingAnEntryTakesItsPostingBack) {
    struct Case {
        const char* path;
        std::int64_t id;
        std::int64_t account;
        double balance;
    };
    const std::vector<Case> cases = {
        {"expenses", 2, userAccount, 650},   // 637.5 + 12.5
        {"income", 4, userAccount, 600},     // 650 - 50
        {"expenses", 5, userSecond, 200},    // 170 + 30
        {"income", 3, readerAccount, 97},    // 117 - 20
        {"expenses", 1, adminAccount, 1300}  // 1260 + 40
    };
    for (const Case& c : cases) {
        Json::Value mark = accounts();
        EXPECT_TRUE(write("DELETE", c.path, admin, c.id).isNull());
        EXPECT_EQ(balance(c.account).asDouble(), c.balance) << c.path << "/" << c.id;
        EXPECT_EQ(historySince(mark, c.account), json(Json::Value(c.balance)));
        EXPECT_EQ(outcome([&] { read(c.path, admin, c.id); }), "not_found 404");
    }
}

TEST_F(Postings, DeletingLeavesBalancesAloneWhereNothingWasPosted) {
    // Entries from before postings existed may lack an amount; an account may have had its
    // balance cleared since.
    db().execute("UPDATE ztl_expenses SET amount=NULL WHERE id=3", {});
    db().execute("UPDATE ztl_accounts_current SET amount=NULL WHERE id=1", {});
    Json::Value before = accounts();
    write("DELETE", "expenses", user, 3);
    write("DELETE", "expenses", admin, 1);
    write("DELETE", "planned-expenses", user, 1);
    write("DELETE", "planned-income", admin, 2);
    write("DELETE", "debts", user, 1);
    EXPECT_EQ(accounts(), before);
}

TEST_F(Postings, ATakeBackThatWouldOverflowTheBalanceIsRefused) {
    db().execute("UPDATE ztl_accounts_current SET amount=1.7e308 WHERE id=5", {});
    db().execute("UPDATE ztl_expenses SET amount=1e308 WHERE id=5", {});
    Json::Value before = accounts();
    EXPECT_EQ(tryWrite("DELETE", "expenses", user, 5), "invalid_balance 422");
    EXPECT_EQ(tryWrite("PATCH", "expenses", user, 5, R"({"id_account":2})"), "invalid_balance 422");
    EXPECT_EQ(accounts(), before);
    EXPECT_EQ(read("expenses", user, 5)["id_account"].asInt(), userSecond);
}

TEST_F(Postings, ChangingAmountAccountOrCurrencyReposts) {
    struct Case {
        const char* path;
        std::int64_t id;
        const char* body;
        std::vector<std::pair<std::int64_t, const char*>> history;  // account, new balances
    };
    const std::vector<Case> cases = {
        // One account: one change, no passing state in its history.
        {"expenses", 2, R"({"amount":20})", {{userAccount, "630.0"}}},
        {"income", 2, R"({"amount":250,"name":"Wage+"})", {{userAccount, "680.0"}}},
        {"expenses", 3, R"({"amount":-10})", {{userAccount, "790.0"}}},
        // Another account: taken back from the old one, posted to the new one.
        {"expenses", 2, R"({"id_account":5})", {{userAccount, "810.0"}, {userSecond, "150.0"}}},
        {"expenses",
         2,
         R"({"id_account":2,"amount":12.5})",
         {{userSecond, "170.0"}, {userAccount, "797.5"}}},
        // Income takes its account's currency, so it may move to a dollar account.
        {"income",
         4,
         R"({"id_account":6,"amount":5})",
         {{userAccount, "747.5"}, {userDollars, "15.0"}}},
        {"expenses", 2, R"({"amount":0})", {{userAccount, "760.0"}}},
    };
    for (const Case& c : cases) {
        Json::Value mark = accounts();
        write("PATCH", c.path, user, c.id, c.body);
        for (const auto& [account, balances] : c.history) {
            EXPECT_EQ(historySince(mark, account), balances) << c.path << " " << c.body;
            std::string last = balances;
            last = last.substr(last.rfind(',') + 1);
            EXPECT_EQ(json(balance(account)), last) << c.path << " " << c.body;
        }
    }
    // Over the whole run the entries' postings and the balances agree.
    EXPECT_EQ(balance(userAccount).asDouble(), 500 + 250 - 0 - -10);
    EXPECT_EQ(balance(userDollars).asDouble(), 15);
}

TEST_F(Postings, OtherChangesLeaveTheBalanceAlone) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"expenses", R"({"name":"Dinner","description":"with Ann"})"},
        {"expenses", R"({"id_category":2,"date":1717200000})"},
        {"expenses", R"({"amount":12.5})"},  // the same amount again
        {"expenses", R"({"id_account":2,"id_currency":42})"},
        {"income", R"({"name":"Salary","date":0})"},
    };
    for (const auto& [path, body] : cases) {
        Json::Value before = accounts();
        write("PATCH", path, user, 2, body);
        EXPECT_EQ(accounts(), before) << path << " " << body;
    }
    // Types that are not posted never move a balance.
    Json::Value before = accounts();
    write("PATCH", "planned-expenses", user, 1, R"({"amount":1,"id_account":5})");
    write("PATCH", "planned-income", user, 1, R"({"amount":1})");
    write("PATCH", "debts", user, 1, R"({"amount":1})");
    EXPECT_EQ(accounts(), before);
}

TEST_F(Postings, ARepostIsRefusedAsTheTriggersWouldWithNothingWritten) {
    write("PATCH", "accounts/current", admin, userSecond, R"({"amount":9e11})");
    struct Case {
        const char* path;
        std::int64_t id;
        const char* body;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"expenses", 2, R"({"id_currency":140})", "posting_currency_mismatch 422"},
        {"expenses", 2, R"({"id_account":6})", "posting_currency_mismatch 422"},
        {"expenses", 2, R"({"id_account":3})", "opening_balance_required 422"},
        {"expenses", 2, R"({"id_account":3,"id_currency":140})", "opening_balance_required 422"},
        {"expenses", 2, R"({"amount":null})", "posting_amount_required 422"},
        {"expenses", 2, R"({"amount":-2e11,"id_account":5})", "invalid_balance 422"},
        {"expenses", 5, R"({"amount":-2e11})", "invalid_balance 422"},
        {"income", 2, R"({"id_account":3})", "opening_balance_required 422"},
        {"income", 2, R"({"amount":null})", "posting_amount_required 422"},
        {"income", 2, R"({"id_account":5,"amount":2e11})", "invalid_balance 422"},
        {"income", 2, R"({"id_account":99})", "invalid_reference 422"},
    };
    for (const Case& c : cases) {
        Json::Value before = accounts();
        Json::Value entry = read(c.path, admin, c.id);
        EXPECT_EQ(tryWrite("PATCH", c.path, user, c.id, c.body), c.expected)
            << c.path << " " << c.body;
        EXPECT_EQ(accounts(), before) << c.body;
        EXPECT_EQ(read(c.path, admin, c.id), entry) << c.body;
    }
    // An administrator meets the same refusals; a missing account is the foreign key's.
    EXPECT_EQ(tryWrite("PATCH", "income", admin, 2, R"({"id_account":99})"), "constraint 409");
    EXPECT_EQ(tryWrite("PATCH", "expenses", admin, 2, R"({"id_currency":140})"),
              "posting_currency_mismatch 422");
}

TEST_F(Postings, AnAccountKeepsItsCurrencyWhileEntriesArePostedToIt) {
    struct Case {
        std::int64_t account;
        const char* body;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {userAccount, R"({"id_currency":140})", "account_has_postings 409"},    // both kinds
        {userSecond, R"({"id_currency":"140"})", "account_has_postings 409"},   // expenses only
        {readerAccount, R"({"id_currency":140})", "account_has_postings 409"},  // income only
        {userAccount, R"({"name":"Renamed","id_currency":140})", "account_has_postings 409"},
        {userAccount, R"({"id_currency":"x"})", "invalid_input 422"},
        {userAccount, R"({"id_currency":42,"name":"Same currency"})", "ok"},
        {userDollars, R"({"id_currency":42})", "ok"},  // nothing posted yet
        {userNoBalance, R"({"id_currency":42})", "ok"},
    };
    for (const Case& c : cases) {
        Json::Value before = accounts();
        Json::Value account = read("accounts/current", admin, c.account);
        const std::string result = tryWrite("PATCH", "accounts/current", admin, c.account, c.body);
        EXPECT_EQ(result, c.expected) << c.account << " " << c.body;
        if (result != "ok") {
            EXPECT_EQ(accounts(), before) << c.body;
            EXPECT_EQ(read("accounts/current", admin, c.account), account) << c.body;
        }
    }

    // So an older entry always leaves in the currency it was posted in, and once the last
    // one is gone the currency is free again.
    write("DELETE", "expenses", admin, 5);
    EXPECT_EQ(balance(userSecond).asDouble(), 200);
    write("PATCH", "accounts/current", user, userSecond, R"({"id_currency":140})");
    EXPECT_EQ(balance(userSecond).asDouble(), 200);
}

TEST_F(Postings, TakingBackARepostOntoAClearedBalanceIsRefused) {
    // The account's balance was cleared after the posting: nothing can be taken back, and a
    // new posting needs an opening balance, as on insert.
    db().execute("UPDATE ztl_accounts_current SET amount=NULL WHERE id=2", {});
    Json::Value before = accounts();
    EXPECT_EQ(tryWrite("PATCH", "expenses", user, 2, R"({"amount":1})"),
              "opening_balance_required 422");
    EXPECT_EQ(accounts(), before);
    // Moving it to an account with a balance posts it there and leaves the cleared one alone.
    write("PATCH", "expenses", user, 2, R"({"id_account":5})");
    EXPECT_TRUE(balance(userAccount).isNull());
    EXPECT_EQ(balance(userSecond).asDouble(), 157.5);
}

}  // namespace
}  // namespace ztl::ledger
