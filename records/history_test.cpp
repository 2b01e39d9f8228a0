#include "records/history.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>

#include "core/json.h"
#include "records/ledger_fixture.h"
#include "storage/testing.h"

namespace ztl::ledger {
namespace {

class History : public Ledger {
protected:
    // The newest entry of the history.
    Json::Value latest() {
        Request request;
        return ledgerChanges(db(), request, Role(1))["items"][0];
    }
    std::int64_t entries() { return count("ztl_changes"); }
    Json::Value changesOf(const std::string& path, Who who, std::int64_t id) {
        return recordChanges(db(), resourceFor(path), Role(who.role), who.id, id, 1);
    }
    Json::Value trashOf(Who who) { return trash(db(), Role(who.role), who.id)["items"]; }
    std::string tryRestore(Who who, std::int64_t change) {
        return outcome([&] { restoreFromTrash(db(), Role(who.role), who.id, change); });
    }
    std::string tryUndo(Who who) {
        return outcome([&] { undoLastChange(db(), Role(who.role), who.id); });
    }
    void share(std::int64_t account, std::int64_t user, int mayWrite) {
        db().execute(
            "INSERT INTO ztl_account_shares_current(id_shared_account,id_user,may_write) "
            "VALUES(?,?,?)",
            {Json::Int64(account), Json::Int64(user), mayWrite});
    }
    // What a refusal must leave as it was.
    Json::Value snapshot() {
        Json::Value rows = fixtures::dump(db())["rows"];
        return rows;
    }
};

// One write of every recorded kind: who, when, what it was and what it became.
TEST_F(History, EveryKindOfWriteRecordsWhoWhenBeforeAndAfter) {
    struct Case {
        const char* method;
        const char* path;
        Who who;
        std::int64_t id;
        const char* body;
        const char* action;
        const char* member;  // a member of the row, and its value before and after
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"POST", "expenses", user, 0,
         R"({"id_account":2,"id_currency":42,"name":"Tea","amount":4.2,"date":1704067200})",
         "create", "name", "null", "\"Tea\""},
        {"PATCH", "expenses", user, 2, R"({"amount":13})", "change", "amount", "12.5", "13.0"},
        {"DELETE", "expenses", user, 3, "", "delete", "name", "\"Rent\"", "null"},
        {"PATCH", "income", user, 2, R"({"name":"Pay"})", "change", "name", "\"Wage\"", "\"Pay\""},
        {"PATCH", "planned-income", user, 1, R"({"name":"Back"})", "change", "name", "\"Refund\"",
         "\"Back\""},
        {"PATCH", "planned-expenses", user, 1, R"({"name":"Trip"})", "change", "name",
         "\"Holiday\"", "\"Trip\""},
        {"PATCH", "recurring-expenses", user, 1, R"({"amount":25})", "change", "amount", "20.0",
         "25.0"},
        {"DELETE", "recurring-income", user, 1, "", "delete", "name", "\"Wage\"", "null"},
        {"POST", "transfers", user, 0,
         R"({"id_account":2,"id_to_current":5,"direction":"out","name":"Move","amount":10,"date":1704067200})",
         "create", "amount", "null", "10.0"},
        {"PATCH", "debts", user, 1, R"({"status":2})", "change", "status", "1", "2"},
        {"PATCH", "taxes", admin, 1, R"({"name":"Land tax"})", "change", "name", "\"Property tax\"",
         "\"Land tax\""},
        {"PATCH", "accounts/current", user, 2, R"({"name":"Bob main"})", "change", "name",
         "\"Bob EUR\"", "\"Bob main\""},
        {"POST", "expense-categories", admin, 0, R"({"name":"Travel"})", "create", "name", "null",
         "\"Travel\""},
        {"POST", "budgets", admin, 0,
         R"({"id_category":1,"id_currency":42,"amount":200,"date":1704067200})", "create", "amount",
         "null", "200.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        const std::int64_t before = entries();
        const std::int64_t start = std::time(nullptr);
        Json::Value written = write(c.method, c.path, c.who, c.id, c.body);
        const std::int64_t end = std::time(nullptr);
        ASSERT_EQ(entries(), before + 1);
        const Json::Value entry = latest();
        EXPECT_EQ(entry["changed_by"], Json::Int64(c.who.id));
        EXPECT_EQ(entry["changed_by_name"], c.who.id == 1 ? "Ada" : "Bob");
        EXPECT_EQ(entry["record_type"], c.path);
        EXPECT_EQ(entry["record_id"], c.id ? Json::Int64(c.id) : written["id"]);
        EXPECT_EQ(entry["action"], c.action);
        EXPECT_GE(entry["changed_at"].asInt64(), start);
        EXPECT_LE(entry["changed_at"].asInt64(), end);
        EXPECT_EQ(json(entry["before"].get(c.member, Json::Value())), c.before);
        EXPECT_EQ(json(entry["after"].get(c.member, Json::Value())), c.after);
        EXPECT_TRUE(entry["reverted_change"].isNull());
    }

    // A share is recorded on its account, as the list it was and became.
    replaceAccountShares(db(), resourceFor("accounts/current"), Role(2), 2, 2,
                         parseJson(R"({"shares":[{"id_user":3,"may_write":false}]})"));
    const Json::Value entry = latest();
    EXPECT_EQ(entry["record_type"], "accounts/current/shares");
    EXPECT_EQ(entry["record_id"], 2);
    // Each share with the name its user is shown by (rita's display name is blank), and the
    // account's name, so that the history reads the same once they change.
    EXPECT_EQ(json(entry["before"]), R"({"name":"Bob main","shares":[]})");
    EXPECT_EQ(json(entry["after"]),
              R"({"name":"Bob main","shares":[{"id_user":3,"may_write":false,"name":"rita"}]})");

    // Refused writes and types kept out of the history record nothing.
    const std::int64_t recorded = entries();
    EXPECT_EQ(tryWrite("PATCH", "expenses", user, 4, R"({"name":"x"})"), "not_found 404");
    write("POST", "banks", admin, 0, R"({"name":"Second Bank"})");
    EXPECT_EQ(entries(), recorded);
}

TEST_F(History, TheAdministratorsListIsNarrowedByUserTypeAndDay) {
    write("PATCH", "expenses", user, 2, R"({"name":"Brunch"})");
    write("PATCH", "income", admin, 1, R"({"name":"Pay"})");
    write("PATCH", "expenses", admin, 1, R"({"name":"Food"})");
    const std::int64_t today = std::time(nullptr);
    struct Case {
        std::map<std::string, std::string> query;
        const char* entries;  // type and id, newest first
    };
    const Case cases[] = {
        {{}, "expenses 1,income 1,expenses 2"},
        {{{"record_type", "expenses"}}, "expenses 1,expenses 2"},
        {{{"changed_by", "1"}}, "expenses 1,income 1"},
        {{{"changed_by", "2"}, {"record_type", "income"}}, ""},
        {{{"day", std::to_string(today - today % day + 5)}}, "expenses 1,income 1,expenses 2"},
        {{{"day", std::to_string(today - day)}}, ""},
        {{{"page_size", "1"}, {"page", "2"}}, "income 1"},
    };
    for (const Case& c : cases) {
        Request request;
        request.query = c.query;
        std::string listed;
        const Json::Value page = ledgerChanges(db(), request, Role(1));
        for (const Json::Value& entry : page["items"])
            listed += (listed.empty() ? "" : ",") + entry["record_type"].asString() + " " +
                      std::to_string(entry["record_id"].asInt64());
        EXPECT_EQ(listed, c.entries)
            << json(Json::Value(c.query.size() ? c.query.begin()->first : ""));
    }
    Request bad;
    bad.query = {{"day", "x"}};
    EXPECT_EQ(outcome([&] { ledgerChanges(db(), bad, Role(1)); }), "invalid_input 422");
}

TEST_F(History, AReaderWithoutTheAccountSeesNoneOfItsHistory) {
    write("PATCH", "expenses", user, 2, R"({"name":"Brunch"})");
    write("DELETE", "expenses", user, 3);
    write("PATCH", "accounts/current", user, 2, R"({"name":"Bob main"})");
    struct Case {
        Who who;
        const char* record;  // the outcome of reading expense 2's history
        std::size_t trash;
    };
    for (const Case& c :
         {Case{admin, "ok", 1}, Case{user, "ok", 1}, Case{reader, "not_found 404", 0}}) {
        SCOPED_TRACE(c.who.name);
        EXPECT_EQ(outcome([&] { changesOf("expenses", c.who, 2); }), c.record);
        EXPECT_EQ(outcome([&] { changesOf("accounts/current", c.who, 2); }), c.record);
        EXPECT_EQ(trashOf(c.who).size(), c.trash);
        EXPECT_EQ(outcome([&] { ledgerChanges(db(), Request(), Role(c.who.role)); }),
                  c.who.role == 1 ? "ok" : "forbidden 403");
    }
    EXPECT_EQ(changesOf("expenses", user, 2)["total"], 1);
    EXPECT_EQ(tryRestore(reader, latest()["id"].asInt64() - 1), "not_found 404");

    // Shared to read, the account's bookings show their history, its shares' changes do not.
    replaceAccountShares(db(), resourceFor("accounts/current"), Role(2), 2, 2,
                         parseJson(R"({"shares":[{"id_user":3,"may_write":false}]})"));
    EXPECT_EQ(changesOf("expenses", reader, 2)["total"], 1);
    EXPECT_EQ(trashOf(reader).size(), 1u);
    EXPECT_EQ(changesOf("accounts/current", reader, 2)["total"], 1);
    EXPECT_EQ(changesOf("accounts/current", user, 2)["total"], 2);
}

TEST_F(History, ADeletedBookingComesBackWithItsPostings) {
    // Bob EUR: 637.50; Lunch took 12.50 off it.
    write("DELETE", "expenses", user, 2);
    EXPECT_EQ(balance(userAccount), 650.0);
    const Json::Value bin = trashOf(user);
    ASSERT_EQ(bin.size(), 1u);
    EXPECT_EQ(bin[0]["before"]["name"], "Lunch");
    EXPECT_EQ(bin[0]["expires_at"].asInt64(), bin[0]["changed_at"].asInt64() + 30 * day);
    const Json::Value back = restoreFromTrash(db(), Role(2), 2, bin[0]["id"].asInt64());
    EXPECT_EQ(back["id"], 2);
    EXPECT_EQ(back["path"], "expenses");
    EXPECT_EQ(read("expenses", user, 2)["amount"], 12.5);
    EXPECT_EQ(balance(userAccount), 637.5);
    EXPECT_TRUE(trashOf(user).empty());
    EXPECT_EQ(tryRestore(user, bin[0]["id"].asInt64()), "not_found 404");
    const Json::Value entry = latest();
    EXPECT_EQ(entry["action"], "create");
    EXPECT_EQ(entry["reverted_change"], bin[0]["id"]);
    EXPECT_EQ(changesOf("expenses", user, 2)["total"], 2);

    // A transfer of 25.25 from Bob EUR (637.50) to Bob second EUR (170): both ends move back.
    const Json::Int64 transfer =
        write(
            "POST", "transfers", user, 0,
            R"({"id_account":2,"id_to_current":5,"direction":"out","name":"Move","amount":25.25,"date":1704067200})")
            ["id"]
                .asInt64();
    EXPECT_EQ(balance(userAccount), 612.25);
    EXPECT_EQ(balance(userSecond), 195.25);
    write("DELETE", "transfers", user, transfer);
    EXPECT_EQ(balance(userAccount), 637.5);
    EXPECT_EQ(balance(userSecond), 170.0);
    EXPECT_EQ(tryRestore(user, trashOf(user)[0]["id"].asInt64()), "ok");
    EXPECT_EQ(balance(userAccount), 612.25);
    EXPECT_EQ(balance(userSecond), 195.25);
    EXPECT_EQ(count("ztl_transfers"), 1);

    // A new record that takes a freed id has a history of its own. Coffee (4) is the newest
    // expense but Books (5), which Ada deletes.
    write("DELETE", "expenses", admin, 5);
    write("POST", "expenses", user, 0,
          R"({"id_account":2,"id_currency":42,"name":"Tea","amount":2,"date":1704067200})");
    EXPECT_EQ(latest()["record_id"], 5);
    EXPECT_EQ(changesOf("expenses", user, 5)["total"], 1);
    write("DELETE", "expenses", user, 5);
    write("POST", "expenses", user, 0,
          R"({"id_account":2,"id_currency":42,"name":"Milk","amount":2,"date":1704067200})");
    const Json::Value milk = changesOf("expenses", user, 5);
    EXPECT_EQ(milk["total"], 1);
    EXPECT_EQ(milk["items"][0]["after"]["name"], "Milk");
}

TEST_F(History, PuttingBackIsRefusedWhenItsAccountIsGoneOrOnlyReadable) {
    // Books (30) hung off Bob second EUR, which is deleted after it.
    write("DELETE", "expenses", user, 5);
    const std::int64_t books = latest()["id"].asInt64();
    write("DELETE", "accounts/current", user, userSecond);
    // Bob deletes Groceries (40) on Ada's account while it is shared with him to write; then
    // the share becomes one to read.
    share(adminAccount, 2, 1);
    write("DELETE", "expenses", user, 1);
    const std::int64_t groceries = latest()["id"].asInt64();
    db().execute("UPDATE ztl_account_shares_current SET may_write=0", {});

    // Gum hung off Bob dollars, the newest account. With both accounts deleted, the next account
    // made takes Bob second EUR's id: it is not the account Books was on.
    write("POST", "expenses", user, 0,
          R"({"id_account":6,"id_currency":140,"name":"Gum","amount":1,"date":1704067200})");
    write("DELETE", "expenses", user, latest()["record_id"].asInt64());
    const std::int64_t gum = latest()["id"].asInt64();
    write("DELETE", "accounts/current", user, userDollars);
    EXPECT_EQ(write("POST", "accounts/current", user, 0,
                    R"({"id_currency":140,"name":"Bob new dollars","amount":5})")["id"],
              userSecond);

    const Json::Value before = snapshot();
    EXPECT_EQ(tryRestore(user, gum), "restore_account_missing 409");
    EXPECT_EQ(tryRestore(user, books), "restore_account_missing 409");
    EXPECT_EQ(tryRestore(admin, books), "restore_account_missing 409");
    EXPECT_EQ(tryRestore(user, groceries), "forbidden 403");
    EXPECT_EQ(tryRestore(reader, groceries), "not_found 404");
    EXPECT_EQ(snapshot(), before);
    // Ada may book on her own account: 1260 less Groceries' 40 back to 1260.
    EXPECT_EQ(balance(adminAccount), 1300.0);
    EXPECT_EQ(tryRestore(admin, groceries), "ok");
    EXPECT_EQ(balance(adminAccount), 1260.0);
}

TEST_F(History, UndoTakesBackTheUsersLastChangeOfEachKind) {
    EXPECT_EQ(tryUndo(user), "not_found 404");

    // A create is deleted.
    const Json::Int64 tea =
        write("POST", "expenses", user, 0,
              R"({"id_account":2,"id_currency":42,"name":"Tea","amount":2.5,"date":1704067200})")
            ["id"]
                .asInt64();
    EXPECT_EQ(balance(userAccount), 635.0);
    Json::Value undone = undoLastChange(db(), Role(2), 2);
    EXPECT_EQ(json(undone),
              R"({"action":"delete","id":)" + std::to_string(tea) + R"(,"path":"expenses"})");
    EXPECT_EQ(balance(userAccount), 637.5);
    EXPECT_EQ(tryWrite("PATCH", "expenses", user, tea, R"({"name":"x"})"), "not_found 404");

    // A change is changed back, only in what it changed.
    write("PATCH", "expenses", user, 2, R"({"amount":20,"name":"Dinner"})");
    EXPECT_EQ(balance(userAccount), 630.0);
    undoLastChange(db(), Role(2), 2);
    EXPECT_EQ(read("expenses", user, 2)["name"], "Lunch");
    EXPECT_EQ(balance(userAccount), 637.5);

    // A delete is put back, an account's with its id.
    write("DELETE", "planned-expenses", user, 1);
    undoLastChange(db(), Role(2), 2);
    EXPECT_EQ(read("planned-expenses", user, 1)["name"], "Holiday");
    write("POST", "accounts/savings", user, 0, R"({"id_currency":42,"name":"Spare","amount":3})");
    const std::int64_t spare = latest()["record_id"].asInt64();
    write("DELETE", "accounts/savings", user, spare);
    undoLastChange(db(), Role(2), 2);
    EXPECT_EQ(read("accounts/savings", user, spare)["name"], "Spare");

    // A share is replaced by what it was.
    replaceAccountShares(db(), resourceFor("accounts/current"), Role(2), 2, 2,
                         parseJson(R"({"shares":[{"id_user":3,"may_write":true}]})"));
    undoLastChange(db(), Role(2), 2);
    EXPECT_EQ(count("ztl_account_shares_current"), 0);

    // A record somebody changed since is not the user's to undo; that refusal changes nothing.
    write("PATCH", "expenses", user, 3, R"({"name":"Flat"})");
    write("PATCH", "expenses", admin, 3, R"({"description":"checked"})");
    const Json::Value before = snapshot();
    EXPECT_EQ(tryUndo(user), "undo_superseded 409");
    EXPECT_EQ(tryUndo(reader), "forbidden 403");
    EXPECT_EQ(snapshot(), before);
    // Ada's own last change is hers to undo.
    EXPECT_EQ(tryUndo(admin), "ok");
    EXPECT_TRUE(read("expenses", user, 3)["description"].isNull());
}

TEST_F(History, TheBoundsDropTheOldestFirst) {
    // A full history, its first entry older than the days kept.
    db().execute(
        "WITH RECURSIVE n(value) AS (SELECT 1 UNION ALL SELECT value+1 FROM n WHERE "
        "value<?) INSERT INTO ztl_changes(changed_at,changed_by,changed_by_name,"
        "record_type,record_id,action) SELECT CAST(strftime('%s','now') AS INTEGER)-"
        "(value=1)*?,2,'Bob','expenses',"
        "value,'change' FROM n",
        {Json::Int64(keptChanges), Json::Int64((keptChangeDays + 1) * day)});
    ASSERT_EQ(entries(), keptChanges);
    write("PATCH", "expenses", user, 2, R"({"name":"Brunch"})");
    // The aged entry went for its age; the next write drops the oldest of the rest.
    EXPECT_EQ(entries(), keptChanges);
    EXPECT_EQ(single(db().query("SELECT min(id) AS id FROM ztl_changes", {}))["id"], 2);
    write("PATCH", "expenses", user, 2, R"({"name":"Lunch"})");
    EXPECT_EQ(entries(), keptChanges);
    EXPECT_EQ(single(db().query("SELECT min(id) AS id FROM ztl_changes", {}))["id"], 3);

    // The trash keeps a deleted booking trashDays long.
    write("DELETE", "expenses", user, 2);
    write("DELETE", "expenses", user, 3);
    db().execute(
        "UPDATE ztl_changes SET changed_at=changed_at-? WHERE record_type='expenses' AND "
        "record_id=2 AND action='delete'",
        {Json::Int64(trashDays * day + 1)});
    db().execute(
        "UPDATE ztl_changes SET changed_at=changed_at-? WHERE record_type='expenses' AND "
        "record_id=3 AND action='delete'",
        {Json::Int64(trashDays * day - 60)});
    const Json::Value bin = trashOf(user);
    ASSERT_EQ(bin.size(), 1u);
    EXPECT_EQ(bin[0]["record_id"], 3);
    const std::int64_t aged = single(db().query(
        "SELECT id FROM ztl_changes WHERE record_id=2 AND action='delete'", {}))["id"]
                                  .asInt64();
    EXPECT_EQ(tryRestore(user, aged), "not_found 404");
}

}  // namespace
}  // namespace ztl::ledger
