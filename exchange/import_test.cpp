#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.h"
#include "exchange/exchange.h"
#include "records/ledger_fixture.h"

namespace ztl::ledger {
namespace {

class Import : public Ledger {
protected:
    std::int64_t food() {
        return db()
            .query("SELECT id FROM ztl_expenses_categories WHERE name='Food'", {})[0]["id"]
            .asInt64();
    }
    // A preview request for Bob's euro account with `rows` (JSON array text).
    Json::Value request(const std::string& rows) {
        Json::Value input = parseJson(
            R"({"dataset":"expenses","id_account":2,"id_currency":42,"rows":)" + rows + "}");
        input["id_category"] = Json::Int64(food());
        return input;
    }
    Json::Value preview(const std::string& rows) {
        return previewExpenses(db(), request(rows), user.role, user.id);
    }
    // The same request for income: no category.
    Json::Value incomeRequest(const std::string& rows) {
        Json::Value input = request(rows);
        input["dataset"] = "income";
        input.removeMember("id_category");
        return input;
    }
    // `input` with member `member` set to the JSON text `value`, or without it for "".
    static Json::Value withMember(Json::Value input, const std::string& member,
                                  const std::string& value) {
        if (value.empty())
            input.removeMember(member);
        else
            input[member] = parseJson(R"({"v":)" + value + "}")["v"];
        return input;
    }
    Json::Value incomePreview(const std::string& rows) {
        return previewExpenses(db(), incomeRequest(rows), user.role, user.id);
    }
    // Everything an import could have written.
    std::string snapshot() {
        return json(db().query("SELECT * FROM ztl_expenses ORDER BY id", {})) +
               json(db().query("SELECT * FROM ztl_income ORDER BY id", {})) +
               json(db().query("SELECT * FROM ztl_accounts_current ORDER BY id", {})) +
               json(db().query("SELECT * FROM ztl_account_history_current", {}));
    }
};

// The JSON value of `text`, which may be any value, not only an object.
Json::Value valueOf(const std::string& text) { return parseJson(R"({"v":)" + text + "}")["v"]; }

// A row that passes every check, as JSON text, with the members of `extra` replacing its own.
std::string row(const std::string& extra = "") {
    Json::Value r = parseJson(
        R"({"name":"Bakery","description":null,"date":1704067200,"amount":4.5,"source_id":null,"currency":"EUR","error":null})");
    if (!extra.empty()) {
        Json::Value changes = parseJson("{" + extra + "}");
        for (const std::string& key : changes.getMemberNames()) r[key] = changes[key];
    }
    return json(r);
}

TEST_F(Import, RequestRefusalsChangeNothing) {
    std::string many = "[" + row();
    for (int i = 1; i < 501; ++i) many += "," + row(R"("date":)" + std::to_string(day0 + i));
    many += "]";
    struct Case {
        const char* member;
        std::string value;  // JSON text; empty removes the member
        Who who;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"dataset", R"("taxes")", user, "expense_target 422"},
        {"dataset", "", user, "expense_target 422"},
        {"id_account", "", user, "invalid_input 422"},
        {"id_account", "0", user, "invalid_input 422"},
        {"id_account", R"("2")", user, "invalid_input 422"},
        {"id_account", "2.5", user, "invalid_input 422"},
        {"id_category", "-1", user, "invalid_input 422"},
        {"id_currency", "true", user, "invalid_input 422"},
        {"id_account", "99", admin, "invalid_reference 422"},
        {"id_account", "1", admin, "ok"},
        {"id_account", "5", user, "ok"},
        {"id_account", "1", user, "invalid_reference 422"},
        {"id_currency", "140", user, "posting_currency_mismatch 422"},
        {"id_account", "3", user, "posting_currency_mismatch 422"},
        {"id_category", "999", user, "invalid_reference 422"},
        {"rows", "[]", user, "import_limit 422"},
        {"rows", "{}", user, "import_limit 422"},
        {"rows", "", user, "import_limit 422"},
        {"rows", many, user, "import_limit 422"},
        {"rows", "[" + row() + ",3]", user, "invalid_input 422"},
    };
    std::string before = snapshot();
    for (const Case& c : cases) {
        const Json::Value input = withMember(request("[" + row() + "]"), c.member, c.value);
        EXPECT_EQ(outcome([&] { previewExpenses(db(), input, c.who.role, c.who.id); }), c.expected)
            << c.member << "=" << c.value;
    }
    // An account without an opening balance, in its own currency.
    Json::Value input = request("[" + row() + "]");
    input["id_account"] = userNoBalance;
    input["id_currency"] = usd;
    EXPECT_EQ(outcome([&] { previewExpenses(db(), input, user.role, user.id); }),
              "opening_balance_required 422");
    EXPECT_EQ(snapshot(), before);

    // 500 rows are the most one preview takes.
    std::string most = many.substr(0, many.rfind(",{")) + "]";
    EXPECT_EQ(preview(most)["rows"].size(), 500u);
}

TEST_F(Import, RowProblemsAreReportedPerRow) {
    struct Case {
        std::string extra;
        const char* error;  // "" = none
    };
    const std::string longError(257, 'x');
    const std::vector<Case> cases = {
        {"", ""},
        {R"("amount":0)", "invalid_expense"},
        {R"("amount":-4.5)", "invalid_expense"},
        {R"("amount":"4.50")", "invalid_expense"},
        {R"("amount":1000000000000.01)", "invalid_expense"},
        {R"("amount":1000000000000)", ""},
        {R"("date":"01.01.2024")", "invalid_expense"},
        {R"("date":253402300800)", "invalid_expense"},
        {R"("date":-62135596800)", ""},
        {R"("name":" \t ")", "invalid_expense"},
        {R"("name":null)", "invalid_expense"},
        {R"("name":"a\u0000b")", "invalid_expense"},
        {R"("name":")" + std::string(4097, 'n') + "\"", "invalid_expense"},
        {R"("description":7)", "invalid_expense"},
        {R"("source_id":")" + std::string(257, 's') + "\"", "invalid_expense"},
        {R"("currency":"eur")", "currency_mismatch"},
        {R"("currency":null)", ""},
        {R"("error":"import_reader.amount_zero","amount":0)", "import_reader.amount_zero"},
        {R"("error":"")", ""},
        {R"("error":5)", "invalid_input"},
        {R"("error":")" + longError + "\"", "invalid_input"},
    };
    Json::Value input = request("[]");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each row on its own day, so that none is a duplicate of another.
        Json::Value r = parseJson(row(cases[i].extra));
        if (cases[i].extra.find("\"date\"") == std::string::npos)
            r["date"] = Json::Int64(day0 + 10 * day + static_cast<std::int64_t>(i));
        input["rows"].append(r);
    }
    std::string before = snapshot();
    Json::Value result = previewExpenses(db(), input, user.role, user.id);
    ASSERT_EQ(result["rows"].size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Json::Value& r = result["rows"][static_cast<Json::ArrayIndex>(i)];
        std::string error = r["error"].isString() ? r["error"].asString() : "";
        EXPECT_EQ(error, cases[i].error) << cases[i].extra;
        EXPECT_EQ(r.isMember("duplicate"), error.empty()) << cases[i].extra;
    }
    EXPECT_EQ(result["id_account"], 2);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Import, DuplicatesBySourceIdThenFingerprintThenLedger) {
    // Rows 0-2 share a fingerprint (4.50 is 4.5); rows 3 and 4 a source id; Bob's ledger holds
    // 'Lunch' 12.5 on 2024-01-02 and 'Rent' 100 on 2024-01-03.
    Json::Value result =
        preview("[" + row() + "," + row() + "," + row(R"("amount":4.50)") + "," +
                row(R"("source_id":"A1","date":1704067201)") + "," +
                row(R"("source_id":"A1","name":"Other","amount":9)") + "," +
                row(R"("name":"Lunch","amount":12.5,"date":1704153600)") + "," +
                row(R"("name":"Lunch","amount":12.5,"date":1704153601)") + "," +
                row(R"("name":"lunch","amount":12.5,"date":1704153600)") + "," +
                row(R"("name":"Rent","amount":100,"date":1704240000,"source_id":"B7")") + "]");
    std::vector<bool> expected = {false, true, true, false, true, true, false, false, true};
    ASSERT_EQ(result["rows"].size(), expected.size());
    for (Json::ArrayIndex i = 0; i < expected.size(); ++i)
        EXPECT_EQ(result["rows"][i]["duplicate"].asBool(), expected[i]) << i;
}

TEST_F(Import, CommitInsertsThePickedRowsInIndexOrder) {
    Json::Value p =
        preview("[" + row(R"("name":"First")") + "," + row(R"("name":"Error","amount":0)") + "," +
                row(R"("name":"Third","description":"memo")") + "," +
                row(R"("name":"Lunch","amount":12.5,"date":1704153600)") + "]");
    EXPECT_TRUE(p["rows"][3]["duplicate"].asBool());
    double balance =
        db().query("SELECT amount FROM ztl_accounts_current WHERE id=2", {})[0]["amount"]
            .asDouble();
    Json::Value result =
        commitExpenses(db(), p, parseJson(R"({"r":[3,0,2]})")["r"], user.role, user.id);
    EXPECT_EQ(json(result), R"({"failed":0,"imported":3,"skipped":1})");
    Json::Value added = db().query(
        "SELECT name,description,amount,date,id_category,id_currency FROM ztl_expenses WHERE "
        "id_account=2 AND id>5 ORDER BY id",
        {});
    EXPECT_EQ(json(added),
              std::string(R"([{"amount":4.5,"date":1704067200,"description":null,"id_category":)") +
                  std::to_string(food()) + R"(,"id_currency":42,"name":"First"},)" +
                  R"({"amount":4.5,"date":1704067200,"description":"memo","id_category":)" +
                  std::to_string(food()) + R"(,"id_currency":42,"name":"Third"},)" +
                  R"({"amount":12.5,"date":1704153600,"description":null,"id_category":)" +
                  std::to_string(food()) + R"(,"id_currency":42,"name":"Lunch"}])");
    EXPECT_DOUBLE_EQ(
        db().query("SELECT amount FROM ztl_accounts_current WHERE id=2", {})[0]["amount"]
            .asDouble(),
        balance - 21.5);
}

TEST_F(Import, CommitRefusalsWriteNothing) {
    Json::Value p =
        preview("[" + row(R"("name":"First")") + "," + row(R"("name":"Error","amount":0)") + "," +
                row(R"("name":"Third")") + "]");
    struct Case {
        const char* rows;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"[0,0]", "invalid_input 422"},     {"[]", "invalid_input 422"},
        {"[0,1,2,0]", "invalid_input 422"}, {"[3]", "invalid_input 422"},
        {"[-1]", "invalid_input 422"},      {"[0.5]", "invalid_input 422"},
        {"[\"0\"]", "invalid_input 422"},   {"[true]", "invalid_input 422"},
        {"{}", "invalid_input 422"},        {"[0,1]", "invalid_expense 422"},
    };
    std::string before = snapshot();
    for (const Case& c : cases)
        EXPECT_EQ(outcome([&] {
                      commitExpenses(db(), p,
                                     parseJson(std::string(R"({"r":)") + c.rows + "}")["r"],
                                     user.role, user.id);
                  }),
                  c.expected)
            << c.rows;
    EXPECT_EQ(snapshot(), before);

    // The ledger or the mapping changed since the preview.
    Json::Value changed = p;
    changed["rows"][2]["currency"] = "USD";
    EXPECT_EQ(outcome([&] {
                  commitExpenses(db(), changed, parseJson(R"({"r":[0,2]})")["r"], user.role,
                                 user.id);
              }),
              "preview_needed 409");
    EXPECT_EQ(outcome([&] {
                  commitExpenses(db(), p, parseJson(R"({"r":[0]})")["r"], reader.role, reader.id);
              }),
              "invalid_reference 422");
    changed = p;
    changed["id_account"] = userDollars;
    EXPECT_EQ(outcome([&] {
                  commitExpenses(db(), changed, parseJson(R"({"r":[0]})")["r"], user.role, user.id);
              }),
              "posting_currency_mismatch 422");
    EXPECT_EQ(snapshot(), before);
    db().execute(
        "INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,amount,date) "
        "VALUES(2,42,1,'Third',4.5,1704067200)",
        {});
    std::string withNew = snapshot();
    EXPECT_EQ(outcome([&] {
                  commitExpenses(db(), p, parseJson(R"({"r":[0,2]})")["r"], user.role, user.id);
              }),
              "preview_needed 409");
    EXPECT_EQ(snapshot(), withNew);
}

// A commit posts its rows as the record forms post an expense: what the forms refuse, the
// import refuses with the same code, and the whole commit rolls back.
TEST_F(Import, CommitRefusesWhatTheRecordFormsRefuse) {
    struct Case {
        const char* what;
        std::vector<double> amounts;  // one row each, on consecutive days
        std::string change;           // made after the preview
        std::string undo;             // restores the fixture for the next case
        const char* expected;
    };
    const std::string restore = "UPDATE ztl_accounts_current SET amount=637.5 WHERE id=2";
    const std::vector<Case> cases = {
        {"the second row takes the balance beyond the bound",
         {1e12, 1e12},
         "",
         "",
         "invalid_balance 422"},
        {"the third row does", {4e11, 4e11, 4e11, 4.5}, "", "", "invalid_balance 422"},
        {"the balance is already at the bound",
         {4.5},
         "UPDATE ztl_accounts_current SET amount=-999999999999 WHERE id=2",
         restore,
         "invalid_balance 422"},
        {"the account's currency changed",
         {4.5},
         "UPDATE ztl_accounts_current SET id_currency=" + std::to_string(usd) + " WHERE id=2",
         "UPDATE ztl_accounts_current SET id_currency=" + std::to_string(eur) + " WHERE id=2",
         "posting_currency_mismatch 422"},
        {"the opening balance was cleared",
         {4.5},
         "UPDATE ztl_accounts_current SET amount=NULL WHERE id=2",
         restore,
         "opening_balance_required 422"},
    };
    for (const Case& c : cases) {
        std::string rows;
        for (std::size_t i = 0; i < c.amounts.size(); ++i) {
            rows += (rows.empty() ? "[" : ",") +
                    row(R"("amount":)" + json(Json::Value(c.amounts[i])) + R"(,"date":)" +
                        std::to_string(day0 + static_cast<std::int64_t>(i) * day));
        }
        Json::Value p = preview(rows + "]");
        Json::Value all(Json::arrayValue);
        for (Json::ArrayIndex i = 0; i < p["rows"].size(); ++i) {
            ASSERT_TRUE(p["rows"][i]["error"].isNull()) << c.what;
            all.append(i);
        }
        if (!c.change.empty()) db().execute(c.change, {});
        std::string before = snapshot();
        EXPECT_EQ(outcome([&] { commitExpenses(db(), p, all, user.role, user.id); }), c.expected)
            << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
        if (!c.undo.empty()) db().execute(c.undo, {});
    }

    // The record form refuses an expense at the bound with the import's code.
    db().execute(cases[2].change, {});
    EXPECT_EQ(
        tryWrite("POST", "expenses", user, 0,
                 R"({"id_account":2,"id_currency":42,"id_category":)" + std::to_string(food()) +
                     R"(,"name":"Bakery","date":1704067200,"amount":4.5})"),
        "invalid_balance 422");
    db().execute(restore, {});

    // Within the bound, the same import commits and posts every row.
    Json::Value p = preview("[" + row(R"("amount":1e12)") + "," +
                            row(R"("amount":600,"date":1704153600)") + "]");
    EXPECT_EQ(json(commitExpenses(db(), p, parseJson(R"({"r":[0,1]})")["r"], user.role, user.id)),
              R"({"failed":0,"imported":2,"skipped":0})");
    EXPECT_DOUBLE_EQ(balance(userAccount).asDouble(), 637.5 - 1e12 - 600);
}

TEST_F(Import, IncomeRequestRefusalsChangeNothing) {
    struct Case {
        const char* member;
        std::string value;  // JSON text; empty removes the member
        Who who;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"id_category", std::to_string(food()), user, "invalid_input 422"},
        {"id_category", "null", user, "invalid_input 422"},
        {"id_currency", "", user, "invalid_input 422"},
        {"id_account", "0", user, "invalid_input 422"},
        {"id_account", "1", user, "invalid_reference 422"},
        {"id_account", "1", admin, "ok"},
        {"id_account", "4", reader, "forbidden 403"},
        {"id_currency", "140", user, "posting_currency_mismatch 422"},
        {"id_account", "6", user, "posting_currency_mismatch 422"},
        {"rows", "[]", user, "import_limit 422"},
    };
    std::string before = snapshot();
    for (const Case& c : cases) {
        const Json::Value input = withMember(incomeRequest("[" + row() + "]"), c.member, c.value);
        EXPECT_EQ(outcome([&] { previewExpenses(db(), input, c.who.role, c.who.id); }), c.expected)
            << c.member << "=" << c.value;
    }
    Json::Value input = incomeRequest("[" + row() + "]");
    input["id_account"] = userNoBalance;
    input["id_currency"] = usd;
    EXPECT_EQ(outcome([&] { previewExpenses(db(), input, user.role, user.id); }),
              "opening_balance_required 422");
    EXPECT_EQ(snapshot(), before);
}

// Income rows follow the expense rows' rules; their duplicates are the account's income,
// never its expenses.
TEST_F(Import, IncomeIsCheckedAgainstIncomeAndCommittedAsIncome) {
    // Bob's ledger holds the income 'Wage' 200 on 2024-01-02 and the expense 'Lunch' 12.5 on
    // the same day.
    Json::Value p = incomePreview(
        "[" + row(R"("name":"Wage","amount":200,"date":1704153600)") + "," +
        row(R"("name":"Lunch","amount":12.5,"date":1704153600)") + "," +
        row(R"("name":"Salary","amount":1500,"description":"January")") + "," +
        row(R"("name":"Salary","amount":1500,"description":"again")") + "," +
        row(R"("name":"Refund","amount":0)") + "," + row(R"("currency":"USD")") + "]");
    EXPECT_EQ(p["dataset"], "income");
    EXPECT_FALSE(p.isMember("id_category"));
    EXPECT_EQ(p["id_account"], 2);
    EXPECT_EQ(p["id_currency"], 42);
    const std::vector<std::string> expected = {
        "duplicate", "new", "new", "duplicate", "invalid_expense", "currency_mismatch"};
    ASSERT_EQ(p["rows"].size(), expected.size());
    for (Json::ArrayIndex i = 0; i < expected.size(); ++i) {
        const Json::Value& r = p["rows"][i];
        std::string seen = r["error"].isString()     ? r["error"].asString()
                           : r["duplicate"].asBool() ? "duplicate"
                                                     : "new";
        EXPECT_EQ(seen, expected[i]) << i;
    }
    // An expense preview of the same rows finds the expense, not the income.
    Json::Value asExpenses =
        preview("[" + row(R"("name":"Wage","amount":200,"date":1704153600)") + "," +
                row(R"("name":"Lunch","amount":12.5,"date":1704153600)") + "]");
    EXPECT_FALSE(asExpenses.isMember("dataset"));
    EXPECT_FALSE(asExpenses["rows"][0]["duplicate"].asBool());
    EXPECT_TRUE(asExpenses["rows"][1]["duplicate"].asBool());

    EXPECT_EQ(outcome([&] {
                  commitExpenses(db(), p, parseJson(R"({"r":[2,4]})")["r"], user.role, user.id);
              }),
              "invalid_expense 422");
    const std::int64_t expenses = count("ztl_expenses");
    const double before = balance(userAccount).asDouble();
    Json::Value result =
        commitExpenses(db(), p, parseJson(R"({"r":[2,1,0]})")["r"], user.role, user.id);
    EXPECT_EQ(json(result), R"({"failed":0,"imported":3,"skipped":3})");
    EXPECT_EQ(
        json(db().query("SELECT id_account,name,description,amount,date FROM ztl_income "
                        "WHERE id>4 ORDER BY id",
                        {})),
        R"([{"amount":200.0,"date":1704153600,"description":null,"id_account":2,"name":"Wage"},)"
        R"({"amount":12.5,"date":1704153600,"description":null,"id_account":2,"name":"Lunch"},)"
        R"({"amount":1500.0,"date":1704067200,"description":"January","id_account":2,"name":"Salary"}])");
    EXPECT_EQ(count("ztl_expenses"), expenses);
    EXPECT_DOUBLE_EQ(balance(userAccount).asDouble(), before + 1712.5);

    // A row the preview marked as a duplicate is imported when picked; a new preview finds
    // the salary in the ledger.
    EXPECT_EQ(outcome([&] {
                  commitExpenses(db(), p, parseJson(R"({"r":[3]})")["r"], user.role, user.id);
              }),
              "ok");
    Json::Value again = incomePreview("[" + row(R"("name":"Salary","amount":1500)") + "]");
    EXPECT_TRUE(again["rows"][0]["duplicate"].asBool());
}

// An income commit posts as the income form does: past the balance bound, or on an account
// that lost its opening balance, or with a new duplicate, nothing of it is written.
TEST_F(Import, IncomeCommitIsAllOrNothing) {
    struct Case {
        const char* what;
        std::vector<double> amounts;  // one row each, on consecutive days
        std::string change;           // made after the preview
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"the second row takes the balance beyond the bound",
         {6e11, 6e11},
         "",
         "invalid_balance 422"},
        {"the balance is already at the bound",
         {4.5},
         "UPDATE ztl_accounts_current SET amount=999999999999 WHERE id=2",
         "invalid_balance 422"},
        {"the opening balance was cleared",
         {4.5},
         "UPDATE ztl_accounts_current SET amount=NULL WHERE id=2",
         "opening_balance_required 422"},
        {"the second row was booked meanwhile",
         {4.5, 9},
         "INSERT INTO ztl_income(id_account,name,amount,date) VALUES(2,'Bakery',9,1704153600)",
         "preview_needed 409"},
    };
    for (const Case& c : cases) {
        std::string rows;
        for (std::size_t i = 0; i < c.amounts.size(); ++i)
            rows += (rows.empty() ? "[" : ",") +
                    row(R"("amount":)" + json(Json::Value(c.amounts[i])) + R"(,"date":)" +
                        std::to_string(day0 + static_cast<std::int64_t>(i) * day));
        Json::Value p = incomePreview(rows + "]");
        Json::Value all(Json::arrayValue);
        for (Json::ArrayIndex i = 0; i < p["rows"].size(); ++i) {
            ASSERT_TRUE(p["rows"][i]["error"].isNull()) << c.what;
            ASSERT_FALSE(p["rows"][i]["duplicate"].asBool()) << c.what;
            all.append(i);
        }
        if (!c.change.empty()) db().execute(c.change, {});
        std::string before = snapshot();
        EXPECT_EQ(outcome([&] { commitExpenses(db(), p, all, user.role, user.id); }), c.expected)
            << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
        db().execute("UPDATE ztl_accounts_current SET amount=637.5 WHERE id=2", {});
        db().execute("DELETE FROM ztl_income WHERE name='Bakery'", {});
    }
}

// Each expense row is posted with its own category: the one the commit names for it, else
// the one the preview's rules gave it, else the mapping's. A category that does not exist
// refuses the whole commit.
TEST_F(Import, EachExpenseRowIsPostedWithItsOwnCategory) {
    db().execute("INSERT INTO ztl_expenses_categories(id,name) VALUES(3,'Travel')", {});
    db().execute("INSERT INTO ztl_import_rules(payee,id_category) VALUES('bahn',3)", {});
    Json::Value input = request("[" + row(R"("name":"First")") + "," +
                                row(R"("name":"DB Bahn","date":1704153600)") + "," +
                                row(R"("name":"Third","date":1704240000)") + "]");
    input["rules"] = true;
    const Json::Value p = previewExpenses(db(), input, user.role, user.id);
    ASSERT_EQ(p["rows"][1]["id_category"], 3);
    auto commit = [&](const Json::Value& preview, const std::string& rows,
                      const std::string& categories) {
        return outcome([&] {
            commitExpenses(db(), preview, valueOf(rows), user.role, user.id,
                           categories.empty() ? Json::Value() : valueOf(categories));
        });
    };
    struct Case {
        std::string rows;
        std::string categories;  // JSON text; empty sends none
        const char* expected;
    };
    const std::vector<Case> refusals = {
        {"[0,1]", "[2,999]", "invalid_reference 422"}, {"[0,1]", "[2]", "invalid_input 422"},
        {"[0,1]", "[2,1,1]", "invalid_input 422"},     {"[0,1]", "[2,0]", "invalid_input 422"},
        {"[0,1]", R"([2,"1"])", "invalid_input 422"},  {"[0,1]", "{}", "invalid_input 422"},
        {"[0,1]", "7", "invalid_input 422"},
    };
    const std::string before = snapshot();
    for (const Case& c : refusals)
        EXPECT_EQ(commit(p, c.rows, c.categories), c.expected) << c.categories;
    // The rule's category went away since the preview.
    Json::Value gone = p;
    gone["rows"][1]["id_category"] = 999;
    EXPECT_EQ(commit(gone, "[1]", ""), "invalid_reference 422");
    // Income has no category to name.
    const Json::Value income = incomePreview("[" + row() + "]");
    EXPECT_EQ(commit(income, "[0]", "[1]"), "invalid_input 422");
    EXPECT_EQ(commit(income, "[0]", "[null]"), "invalid_input 422");
    EXPECT_EQ(snapshot(), before);

    EXPECT_EQ(commit(p, "[2,0,1]", "[2,null,null]"), "ok");
    EXPECT_EQ(
        json(db().query("SELECT name,id_category FROM ztl_expenses WHERE id>5 ORDER BY id", {})),
        R"([{"id_category":1,"name":"First"},{"id_category":3,"name":"DB Bahn"},)"
        R"({"id_category":2,"name":"Third"}])");
}

// With "rules" every row says which category it gets and which rule chose it; without,
// the answer is the one the preview always gave.
TEST_F(Import, RulesChooseTheCategoryOfMatchingRows) {
    db().execute("INSERT INTO ztl_expenses_categories(id,name) VALUES(3,'Household')", {});
    db().execute(
        "INSERT INTO ztl_import_rules(id,payee,id_category) VALUES(1,'rewe',3),"
        "(2,'REWE Markt',2),(3,'Straße',2)",
        {});
    const std::string rows = "[" + row(R"("name":"REWE Markt 0815")") + "," +
                             row(R"("name":"Rewe City","date":1704153600)") + "," +
                             row(R"("name":"HAUPTSTRASSE 5","date":1704240000)") + "," +
                             row(R"("name":"Bakery","date":1704326400)") + "," +
                             row(R"("name":"rewe","amount":0)") + "]";
    const Json::Value plain = preview(rows);
    for (const Json::Value& r : plain["rows"]) {
        EXPECT_FALSE(r.isMember("id_category"));
        EXPECT_FALSE(r.isMember("rule"));
    }
    Json::Value input = request(rows);
    input["rules"] = false;
    EXPECT_EQ(previewExpenses(db(), input, user.role, user.id), plain);

    input["rules"] = true;
    const Json::Value ruled = previewExpenses(db(), input, user.role, user.id);
    struct Expected {
        std::int64_t category;
        std::string rule;  // JSON text
    };
    const std::vector<Expected> expected = {
        {2, R"({"id":2,"payee":"REWE Markt"})"}, {3, R"({"id":1,"payee":"rewe"})"},
        {2, R"({"id":3,"payee":"Straße"})"},     {food(), "null"},
        {3, R"({"id":1,"payee":"rewe"})"},
    };
    ASSERT_EQ(ruled["rows"].size(), expected.size());
    for (Json::ArrayIndex i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(ruled["rows"][i]["id_category"], expected[i].category) << i;
        EXPECT_EQ(json(ruled["rows"][i]["rule"]), expected[i].rule) << i;
        // Everything else reads as without the rules.
        Json::Value rest = ruled["rows"][i];
        rest.removeMember("id_category");
        rest.removeMember("rule");
        EXPECT_EQ(rest, plain["rows"][i]) << i;
    }

    for (const char* value : {"1", R"("true")", "null"}) {
        input["rules"] = valueOf(value);
        EXPECT_EQ(outcome([&] { previewExpenses(db(), input, user.role, user.id); }),
                  "invalid_input 422")
            << value;
    }
    Json::Value income = incomeRequest("[" + row() + "]");
    income["rules"] = true;
    EXPECT_EQ(outcome([&] { previewExpenses(db(), income, user.role, user.id); }),
              "invalid_input 422");
}

// A row on the day of an entry of the account with the same amount, but not the entry
// itself, may be that entry entered by hand or read from another file.
TEST_F(Import, PossibleDuplicatesAreSameDayAndAmount) {
    // A role-2 user who books on the administrator's account, and one who only reads it.
    const Who partner{2,
                      db().execute("INSERT INTO ztl_users(username,is_admin,id_role,password) "
                                   "VALUES('pat',0,2,'x')",
                                   {}),
                      "pat"};
    const Who viewer{2,
                     db().execute("INSERT INTO ztl_users(username,is_admin,id_role,password) "
                                  "VALUES('vera',0,2,'x')",
                                  {}),
                     "vera"};
    db().execute(
        "INSERT INTO ztl_account_shares_current(id_shared_account,id_user,may_write) "
        "VALUES(1,?,1),(1,?,0)",
        {Json::Int64(partner.id), Json::Int64(viewer.id)});
    // Before 1970 too: the day of -43200 begins at -86400.
    db().execute(
        "INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,amount,date) "
        "VALUES(2,42,1,'Kiosk',7,-43200)",
        {});
    struct Case {
        const char* what;
        const char* dataset;
        Who who;
        std::int64_t account;
        std::string row;       // the members that differ from row()
        std::string expected;  // "possible_duplicate" as JSON text, "duplicate", or a refusal
    };
    const std::string lunch = R"({"amount":12.5,"date":1704153600,"id":2,"name":"Lunch"})";
    const std::vector<Case> cases = {
        {"another payee that day", "expenses", user, userAccount,
         R"("name":"Restaurant","amount":12.5,"date":1704196800)", lunch},
        {"the same payee another time that day", "expenses", user, userAccount,
         R"("name":"Lunch","amount":12.50,"date":1704239999)", lunch},
        {"another case of the payee", "expenses", user, userAccount,
         R"("name":"LUNCH","amount":12.5,"date":1704153600)", lunch},
        {"the day before", "expenses", user, userAccount,
         R"("name":"Restaurant","amount":12.5,"date":1704153599)", "null"},
        {"another amount", "expenses", user, userAccount,
         R"("name":"Restaurant","amount":12.49,"date":1704153600)", "null"},
        {"the same entry", "expenses", user, userAccount,
         R"("name":"Lunch","amount":12.5,"date":1704153600)", "duplicate"},
        {"Bob's other account", "expenses", user, userSecond,
         R"("name":"Bookshop","amount":30,"date":1704412800)",
         R"({"amount":30.0,"date":1704412800,"id":5,"name":"Books"})"},
        {"an account Bob does not see", "expenses", user, userAccount,
         R"("name":"Coffee shop","amount":3,"date":1704326400)", "null"},
        {"the reader's account, for the administrator", "expenses", admin, readerAccount,
         R"("name":"Coffee shop","amount":3,"date":1704326400)",
         R"({"amount":3.0,"date":1704326400,"id":4,"name":"Coffee"})"},
        {"a share to write", "expenses", partner, adminAccount,
         R"("name":"Supermarket","amount":40,"date":1704067200)",
         R"({"amount":40.0,"date":1704067200,"id":1,"name":"Groceries"})"},
        {"a share to read", "expenses", viewer, adminAccount,
         R"("name":"Supermarket","amount":40,"date":1704067200)", "forbidden 403"},
        {"the reader", "expenses", reader, readerAccount,
         R"("name":"Coffee shop","amount":3,"date":1704326400)", "forbidden 403"},
        {"before 1970", "expenses", user, userAccount,
         R"("name":"Zeitungen","amount":7,"date":-86400)",
         R"({"amount":7.0,"date":-43200,"id":6,"name":"Kiosk"})"},
        {"income against income", "income", user, userAccount,
         R"("name":"Salary","amount":200,"date":1704160800)",
         R"({"amount":200.0,"date":1704153600,"id":2,"name":"Wage"})"},
        {"income never against expenses", "income", user, userAccount,
         R"("name":"Refund","amount":12.5,"date":1704153600)", "null"},
        {"expenses never against income", "expenses", user, userAccount,
         R"("name":"Salary","amount":200,"date":1704153600)", "null"},
    };
    const std::string before = snapshot();
    for (const Case& c : cases) {
        Json::Value input = std::string(c.dataset) == "income"
                                ? incomeRequest("[" + row(c.row) + "]")
                                : request("[" + row(c.row) + "]");
        input["id_account"] = Json::Int64(c.account);
        input["possible_duplicates"] = true;
        std::string seen;
        const std::string refusal = outcome([&] {
            const Json::Value r = previewExpenses(db(), input, c.who.role, c.who.id)["rows"][0];
            ASSERT_TRUE(r["error"].isNull()) << c.what << ": " << json(r);
            seen = r["duplicate"].asBool() ? "duplicate" : json(r["possible_duplicate"]);
            if (r["duplicate"].asBool()) {
                EXPECT_TRUE(r["possible_duplicate"].isNull()) << c.what;
            }
        });
        EXPECT_EQ(refusal == "ok" ? seen : refusal, c.expected) << c.what;
    }
    EXPECT_EQ(snapshot(), before);
}

// An entry is named for one row at most: of two withdrawals of the same sum on one day, only
// one may be the entry the ledger holds; an entry a row is exactly is named for no other.
TEST_F(Import, APossibleDuplicateIsNamedOnce) {
    Json::Value input = request("[" + row(R"("name":"Lunch","amount":12.5,"date":1704153600)") +
                                "," + row(R"("name":"ATM","amount":100,"date":1704243600)") + "," +
                                row(R"("name":"ATM","amount":100,"date":1704247200)") + "," +
                                row(R"("name":"Canteen","amount":12.5,"date":1704153600)") + "," +
                                row(R"("name":"Bad","amount":0)") + "]");
    const Json::Value plain = previewExpenses(db(), input, user.role, user.id);
    input["possible_duplicates"] = true;
    const Json::Value p = previewExpenses(db(), input, user.role, user.id);
    const std::vector<std::string> expected = {"null", "3", "null", "null", "none"};
    ASSERT_EQ(p["rows"].size(), expected.size());
    for (Json::ArrayIndex i = 0; i < expected.size(); ++i) {
        const Json::Value& r = p["rows"][i];
        const std::string seen = !r.isMember("possible_duplicate") ? "none"
                                 : r["possible_duplicate"].isNull()
                                     ? "null"
                                     : json(r["possible_duplicate"]["id"]);
        EXPECT_EQ(seen, expected[i]) << i;
        Json::Value rest = r;
        rest.removeMember("possible_duplicate");
        EXPECT_EQ(rest, plain["rows"][i]) << i;
        EXPECT_FALSE(plain["rows"][i].isMember("possible_duplicate")) << i;
    }
    // The switch is a boolean.
    input["possible_duplicates"] = "yes";
    EXPECT_EQ(outcome([&] { previewExpenses(db(), input, user.role, user.id); }),
              "invalid_input 422");
}

}  // namespace
}  // namespace ztl::ledger
