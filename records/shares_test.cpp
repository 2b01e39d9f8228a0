// Shared accounts through the records layer: what a share to read and a share to write let
// their users see and do, next to a user without a share, and the shares' own refusals.
#include <gtest/gtest.h>

#include <string>

#include "core/json.h"
#include "records/ledger_fixture.h"
#include "records/records.h"
#include "records/visibility.h"

namespace ztl::ledger {
namespace {

class Shares : public Ledger {
protected:
    Shares() {
        for (Who* who : {&partner, &viewer, &stranger})
            who->id = db().execute(
                "INSERT INTO ztl_users(username,is_admin,id_role,password) VALUES(?,0,2,'x')",
                {std::string(who->name)});
        // Bob's current account 2 is shared with the partner to write, with the viewer and
        // the reader to read; his savings account 2 with the viewer.
        db().execute(
            "INSERT INTO ztl_account_shares_current(id_shared_account,id_user,may_write) "
            "VALUES(2,?,1),(2,?,0),(2,?,0)",
            {Json::Int64(partner.id), Json::Int64(viewer.id), Json::Int64(reader.id)});
        db().execute(
            "INSERT INTO ztl_account_shares_savings(id_shared_account,id_user,may_write) "
            "VALUES(2,?,0)",
            {Json::Int64(viewer.id)});
        // Transfers from Bob's shared account to his own unshared second one and to Rita's
        // savings, and from Rita's account to Bob's shared one.
        db().execute(
            "INSERT INTO ztl_transfers(id_account,id_to_current,id_to_savings,name,amount,date) "
            "VALUES(2,5,NULL,'To second',10,1704067200),(2,NULL,3,'To Rita',5,1704153600),"
            "(4,2,NULL,'From Rita',1,1704240000)",
            {});
    }

    std::string labels(const std::string& type, Who who) {
        std::string text;
        for (const Json::Value& row : lookup(db(), type, who.role, who.id, 1)) {
            if (!text.empty()) text += ",";
            text += row["label"].asString();
        }
        return text;
    }

    // The lookup's accounts as "label:bookable", in its order.
    std::string bookable(const std::string& type, Who who) {
        std::string text;
        for (const Json::Value& row : lookup(db(), type, who.role, who.id, 1)) {
            if (!text.empty()) text += ",";
            text += row["label"].asString() + ":" + (row["bookable"].asBool() ? "1" : "0");
        }
        return text;
    }

    Who partner{2, 0, "pat"};
    Who viewer{2, 0, "vera"};
    Who stranger{2, 0, "stan"};
};

// Everything that hangs off a shared account reads for its users as their own does.
TEST_F(Shares, ASharedAccountReadsLikeAnOwnOne) {
    struct Case {
        const char* type;
        Who who;
        const char* ids;
    };
    const Case cases[] = {
        {"expenses", partner, "2,3"},
        {"expenses", viewer, "2,3"},
        {"expenses", reader, "2,3,4"},
        {"expenses", stranger, ""},
        {"income", partner, "4,2"},  // newest first
        {"planned-expenses", viewer, "1"},
        {"recurring-expenses", viewer, "1"},
        {"recurring-income", viewer, "1"},
        {"recurring-income", stranger, ""},
        {"debts", partner, "1"},
        {"accounts/current", partner, "2"},
        {"accounts/current", reader, "2,4"},
        {"accounts/savings", viewer, "2"},
        {"accounts/savings", partner, ""},
        {"accounts/credit", partner, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(list(c.type, c.who)), c.ids) << c.type << " " << c.who.name;
    EXPECT_EQ(labels("accounts/current", reader), "Bob EUR,Rita EUR");
    EXPECT_EQ(labels("accounts/current", stranger), "");
    EXPECT_EQ(read("expenses", viewer, 3)["name"].asString(), "Rent");
    EXPECT_EQ(outcome([&] { read("expenses", stranger, 3); }), "not_found 404");
    EXPECT_EQ(outcome([&] { read("accounts/current", partner, 3); }), "not_found 404");
}

// A share to write lets its user book on the account and change what hangs off it; a share
// to read lets him change nothing, and neither lets him change the account itself. Booking of
// every kind on an account shared to read is forbidden, as every other write of such a share
// is; an account he does not see at all is no reference of his. Every refusal leaves the
// ledger as it was.
TEST_F(Shares, OnlyAShareToWriteBooks) {
    const std::string expense =
        R"({"id_account":2,"id_currency":42,"name":"Market","amount":5,"date":1704067200})";
    const std::string income = R"({"id_account":2,"name":"Tip","amount":5,"date":1704067200})";
    const std::string planned =
        R"({"id_account":2,"name":"Tip","amount":5,"date":1704067200,"status":0})";
    const std::string recurring =
        R"({"id_account":2,"name":"Gym","amount":5,"interval_count":1,"interval_unit":"month","date":1704067200})";
    // Between Bob's current and savings accounts, both shared with the viewer to read.
    const std::string transfer =
        R"({"id_account":2,"id_to_savings":2,"direction":"out","name":"Move","amount":5,"date":1704067200})";
    struct Case {
        const char* method;
        const char* type;
        Who who;
        std::int64_t id;
        std::string body;
        const char* outcome;
    };
    const Case refused[] = {
        {"POST", "expenses", viewer, 0, expense, "forbidden 403"},
        {"POST", "income", viewer, 0, income, "forbidden 403"},
        {"POST", "planned-expenses", viewer, 0,
         R"({"id_account":2,"id_currency":42,"name":"Trip","amount":5,"date":1704067200})",
         "forbidden 403"},
        {"POST", "planned-income", viewer, 0, planned, "forbidden 403"},
        {"POST", "recurring-expenses", viewer, 0, recurring, "forbidden 403"},
        {"POST", "recurring-income", viewer, 0, recurring, "forbidden 403"},
        {"POST", "debts", viewer, 0,
         R"({"id_account":2,"name":"Loan","amount":5,"date":1704067200,"status":0})",
         "forbidden 403"},
        {"POST", "transfers", viewer, 0, transfer, "forbidden 403"},
        {"POST", "transfers", stranger, 0, transfer, "invalid_reference 422"},
        {"POST", "expenses", stranger, 0, expense, "invalid_reference 422"},
        {"POST", "income", stranger, 0, income, "invalid_reference 422"},
        {"POST", "expenses", reader, 0, expense, "forbidden 403"},
        {"PATCH", "expenses", viewer, 2, R"({"amount":1})", "forbidden 403"},
        {"DELETE", "expenses", viewer, 2, "", "forbidden 403"},
        {"PATCH", "income", viewer, 2, R"({"amount":1})", "forbidden 403"},
        {"DELETE", "planned-expenses", viewer, 1, "", "forbidden 403"},
        {"PATCH", "expenses", stranger, 2, R"({"amount":1})", "not_found 404"},
        {"PATCH", "accounts/current", partner, 2, R"({"name":"Ours"})", "forbidden 403"},
        {"DELETE", "accounts/current", partner, 2, "", "forbidden 403"},
        {"PATCH", "accounts/savings", viewer, 2, R"({"name":"Ours"})", "forbidden 403"},
        // Rita's account, which the partner does not see.
        {"PATCH", "expenses", partner, 2, R"({"id_account":4})", "invalid_reference 422"},
    };
    const auto snapshot = [&] {
        Json::Value tables(Json::arrayValue);
        for (const char* table :
             {"ztl_expenses", "ztl_income", "ztl_expenses_planned", "ztl_income_planned",
              "ztl_expenses_recurring", "ztl_income_recurring", "ztl_debts", "ztl_transfers",
              "ztl_accounts_current", "ztl_accounts_savings"})
            tables.append(db().query(std::string("SELECT * FROM ") + table, {}));
        return tables;
    };
    for (const Case& c : refused) {
        const std::string before = json(snapshot());
        EXPECT_EQ(tryWrite(c.method, c.type, c.who, c.id, c.body), c.outcome)
            << c.method << " " << c.type << " " << c.who.name;
        EXPECT_EQ(json(snapshot()), before) << c.method << " " << c.type << " " << c.who.name;
    }
    EXPECT_EQ(balance(userAccount).asDouble(), 637.5);

    Json::Value created = write("POST", "expenses", partner, 0, expense);
    EXPECT_EQ(balance(userAccount).asDouble(), 632.5);
    write("PATCH", "expenses", partner, created["id"].asInt64(), R"({"amount":7})");
    EXPECT_EQ(balance(userAccount).asDouble(), 630.5);
    write("DELETE", "expenses", partner, created["id"].asInt64());
    EXPECT_EQ(balance(userAccount).asDouble(), 637.5);
    EXPECT_EQ(tryWrite("POST", "planned-income", partner, 0, planned), "ok");
    // The owner keeps every right.
    EXPECT_EQ(tryWrite("PATCH", "accounts/current", user, 2, R"({"name":"Ours"})"), "ok");
}

// The pages learn which of the rows they list are only to be read.
TEST_F(Shares, AListingNamesTheRowsOnlyToBeRead) {
    const struct {
        const char* type;
        Who who;
        const char* readonly;
    } cases[] = {
        {"expenses", viewer, "[2,3]"},        {"expenses", partner, "[]"},
        {"expenses", reader, "[2,3,4]"},      {"expenses", admin, "[]"},
        {"accounts/current", partner, "[2]"}, {"accounts/current", user, "[]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json(list(c.type, c.who)["readonly"]), c.readonly) << c.type << " " << c.who.name;
    EXPECT_FALSE(list("banks", user).isMember("readonly"));
}

// What each reader may do with each account he sees: the listing names the accounts he books
// on beside those he may not change, and the lookups the forms choose from say it per
// account. A share to write books but leaves the account its owner's; a share to read and a
// role that writes nothing book on nothing; a stranger sees nothing at all.
TEST_F(Shares, EveryAccountSaysWhoMayBookOnIt) {
    const struct {
        const char* type;
        Who who;
        const char* ids;
        const char* bookable;
        const char* readonly;
    } listings[] = {
        {"accounts/current", admin, "1,2,3,4,5,6", "[1,2,3,4,5,6]", "[]"},
        {"accounts/current", user, "2,3,5,6", "[2,3,5,6]", "[]"},
        {"accounts/current", partner, "2", "[2]", "[2]"},
        {"accounts/current", viewer, "2", "[]", "[2]"},
        {"accounts/current", reader, "2,4", "[]", "[2,4]"},
        {"accounts/current", stranger, "", "[]", "[]"},
        {"accounts/savings", viewer, "2", "[]", "[2]"},
        {"accounts/savings", user, "2", "[2]", "[]"},
        {"accounts/credit", user, "1", "[1]", "[]"},
        {"accounts/credit", partner, "", "[]", "[]"},
    };
    for (const auto& c : listings) {
        const Json::Value page = list(c.type, c.who);
        EXPECT_EQ(ids(page), c.ids) << c.type << " " << c.who.name;
        EXPECT_EQ(json(page["bookable"]), c.bookable) << c.type << " " << c.who.name;
        EXPECT_EQ(json(page["readonly"]), c.readonly) << c.type << " " << c.who.name;
    }
    // Only account types say which accounts take bookings.
    EXPECT_FALSE(list("expenses", partner).isMember("bookable"));
    EXPECT_FALSE(list("banks", user).isMember("bookable"));

    const struct {
        const char* type;
        Who who;
        const char* accounts;
    } lookups[] = {
        {"accounts/current", partner, "Bob EUR:1"},
        {"accounts/current", viewer, "Bob EUR:0"},
        {"accounts/current", reader, "Bob EUR:0,Rita EUR:0"},
        {"accounts/current", user, "Bob dollars:1,Bob EUR:1,Bob second EUR:1,Bob USD:1"},
        {"accounts/current", stranger, ""},
        {"accounts/savings", viewer, "Bob savings:0"},
        {"accounts/savings", admin, "Admin savings:1,Bob savings:1,Rita savings:1"},
        {"accounts/credit", user, "Bob card:1"},
    };
    for (const auto& c : lookups)
        EXPECT_EQ(bookable(c.type, c.who), c.accounts) << c.type << " " << c.who.name;
    // The lookups of what no one books on keep their rows as they were.
    EXPECT_FALSE(lookup(db(), "banks", user.role, user.id, 1)[0].isMember("bookable"));
}

// A transfer is its reader's to change only when he books on both of its ends. One that he
// may not change although he books on its own account is so because of its far end, and the
// listing says so, for the owner of that account too.
TEST_F(Shares, ATransferSaysWhenItsFarEndKeepsItFromChange) {
    const struct {
        Who who;
        const char* ids;
        const char* readonly;
        const char* farEnd;
    } cases[] = {
        {admin, "1,2,3", "[]", "[]"},       {user, "1,2", "[2]", "[2]"},
        {partner, "1,2", "[1,2]", "[1,2]"}, {viewer, "1,2", "[1,2]", "[]"},
        {reader, "1,2,3", "[1,2,3]", "[]"}, {stranger, "", "[]", "[]"},
    };
    for (const auto& c : cases) {
        const Json::Value page = list("transfers", c.who);
        EXPECT_EQ(ids(page), c.ids) << c.who.name;
        EXPECT_EQ(json(page["readonly"]), c.readonly) << c.who.name;
        EXPECT_EQ(json(page["readonly_far_end"]), c.farEnd) << c.who.name;
    }
    // What the listing says is what the writes do.
    EXPECT_EQ(tryWrite("PATCH", "transfers", partner, 1, R"({"name":"x"})"), "forbidden 403");
    EXPECT_EQ(tryWrite("PATCH", "transfers", user, 2, R"({"name":"x"})"), "forbidden 403");
    EXPECT_EQ(tryWrite("PATCH", "transfers", user, 1, R"({"name":"x"})"), "ok");
    // Entries name no far end.
    EXPECT_FALSE(list("expenses", partner).isMember("readonly_far_end"));
}

TEST_F(Shares, TheOwnerAndAdministratorsManageTheShares) {
    const Resource& current = resourceFor("accounts/current");
    const Json::Value shares = accountShares(db(), current, user.role, user.id, 2);
    EXPECT_EQ(
        json(shares["shares"]),
        R"([{"id_user":)" + std::to_string(partner.id) +
            R"(,"label":"pat","may_write":true},{"id_user":3,"label":"rita","may_write":false},{"id_user":)" +
            std::to_string(viewer.id) + R"(,"label":"vera","may_write":false}])");
    EXPECT_EQ(shares["candidates"].size(), 5u);  // everybody but Bob
    EXPECT_EQ(accountShares(db(), current, admin.role, admin.id, 2), shares);

    const auto tryReplace = [&](Who who, std::int64_t account, const std::string& body) {
        return outcome([&] {
            replaceAccountShares(db(), current, who.role, who.id, account, parseJson(body));
        });
    };
    const std::string stan = std::to_string(stranger.id);
    const struct {
        Who who;
        std::int64_t account;
        std::string body;
        const char* outcome;
    } refused[] = {
        {partner, 2, R"({"shares":[]})", "forbidden 403"},
        {stranger, 2, R"({"shares":[]})", "not_found 404"},
        {reader, 4, R"({"shares":[]})", "forbidden 403"},
        {user, 2, R"({"shares":{}})", "invalid_input 422"},
        {user, 2, R"({"shares":[{"id_user":2,"may_write":true}]})", "invalid_input 422"},
        {user, 2, R"({"shares":[{"id_user":)" + stan + R"(,"may_write":1}]})", "invalid_input 422"},
        {user, 2,
         R"({"shares":[{"id_user":)" + stan + R"(,"may_write":true},{"id_user":)" + stan +
             R"(,"may_write":false}]})",
         "invalid_input 422"},
        {user, 2, R"({"shares":[{"id_user":999,"may_write":true}]})", "invalid_reference 422"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(tryReplace(c.who, c.account, c.body), c.outcome) << c.who.name << " " << c.body;
        EXPECT_EQ(accountShares(db(), current, user.role, user.id, 2), shares) << c.body;
    }
    EXPECT_EQ(outcome([&] { accountShares(db(), current, partner.role, partner.id, 2); }),
              "forbidden 403");
    EXPECT_EQ(outcome([&] { accountShares(db(), resourceFor("expenses"), user.role, user.id, 2); }),
              "not_found 404");

    const Json::Value replaced = replaceAccountShares(
        db(), current, user.role, user.id, 2,
        parseJson(R"({"shares":[{"id_user":)" + stan + R"(,"may_write":false}]})"));
    EXPECT_EQ(json(replaced["shares"]),
              R"([{"id_user":)" + stan + R"(,"label":"stan","may_write":false}])");
    EXPECT_EQ(ids(list("expenses", stranger)), "2,3");
    EXPECT_EQ(ids(list("expenses", partner)), "");
    // A share goes with its account's user.
    db().execute("DELETE FROM ztl_users WHERE id=?", {Json::Int64(stranger.id)});
    EXPECT_TRUE(accountShares(db(), current, user.role, user.id, 2)["shares"].empty());
}

}  // namespace
}  // namespace ztl::ledger
