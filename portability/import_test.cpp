#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.h"
#include "portability/portability.h"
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

// A row that passes every check, as JSON text, with the members of `extra` replacing its own.
std::string row(const std::string& extra = "") {
    Json::Value r = parseJson(
        R"({"name":"Bakery","description":null,"date":1704067200,"amount":4.5,"source_id":null,"currency":"EUR","error":null})");
    // `extra` is a member list without braces: "amount":0 becomes {"amount":0}. Copying key by key
    // overwrites the default member instead of writing the key twice, and the members not named
    // keep their valid values.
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
    // Several cases sit on a limit: an amount of 1000000000000 passes and 0.01 more does not, and
    // 253402300800 is the first second after the year 9999. An error the row already carries wins
    // over the checks: "import_reader.amount_zero" is kept although the amount of 0 would give
    // invalid_expense. An empty error counts as none, while a number or a text of 257 characters
    // is itself invalid_input.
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
    // Starts with no rows and fills the array below; sent as it is, the request would be refused
    // with import_limit.
    Json::Value input = request("[]");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each row on its own day, so that none is a duplicate of another.
        Json::Value r = parseJson(row(cases[i].extra));
        // The dates are one second apart, which is enough because duplicates are matched on the
        // exact time. Rows whose case sets a date keep it, or the date checks would not be
        // reached.
        if (cases[i].extra.find("\"date\"") == std::string::npos)
            r["date"] = Json::Int64(day0 + 10 * day + static_cast<std::int64_t>(i));
        input["rows"].append(r);
    }
    std::string before = snapshot();
    Json::Value result = previewExpenses(db(), input, user.role, user.id);
    // Fatal on a mismatch, because the loop pairs result i with case i and relies on the answer
    // keeping the request's order.
    ASSERT_EQ(result["rows"].size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Json::Value& r = result["rows"][static_cast<Json::ArrayIndex>(i)];
        std::string error = r["error"].isString() ? r["error"].asString() : "";
        EXPECT_EQ(error, cases[i].error) << cases[i].extra;
        // "duplicate" must be present on exactly the rows without an error.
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
    // Row 4 differs from row 3 in name and amount, yet is a duplicate through the source id A1.
    // Row 5 matches the ledger's Lunch; row 6 is one second later and row 7 is written in lower
    // case, so neither matches. Row 8 brings a new source id, B7, but is still found in the
    // ledger.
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
    // The flag only informs: row 3 is picked below and inserted although the ledger already holds
    // the same expense.
    EXPECT_TRUE(p["rows"][3]["duplicate"].asBool());
    double balance =
        db().query("SELECT amount FROM ztl_accounts_current WHERE id=2", {})[0]["amount"]
            .asDouble();
    // The picks are out of order on purpose; the rows must go in as 0, 2, 3, that is First, Third,
    // Lunch. Row 1 is the one skipped, as it was not picked.
    Json::Value result =
        commitExpenses(db(), p, parseJson(R"({"r":[3,0,2]})")["r"], user.role, user.id);
    EXPECT_EQ(json(result), R"({"failed":0,"imported":3,"skipped":1})");
    // The condition id>5 leaves out the expenses the ledger already had, and ordering by id shows
    // the order of insertion.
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
    // 4.5 + 4.5 + 12.5 = 21.5 leaves the account.
    EXPECT_DOUBLE_EQ(
        db().query("SELECT amount FROM ztl_accounts_current WHERE id=2", {})[0]["amount"]
            .asDouble(),
        balance - 21.5);
}

TEST_F(Import, CommitRefusalsWriteNothing) {
    // Row 1 carries an error and rows 0 and 2 are good, so the valid indices are 0 to 2.
    Json::Value p =
        preview("[" + row(R"("name":"First")") + "," + row(R"("name":"Error","amount":0)") + "," +
                row(R"("name":"Third")") + "]");
    struct Case {
        const char* rows;
        const char* expected;
    };
    // Picks must form a non-empty array of distinct integers within the preview. [0,1] has that
    // form but includes the row with an error, so it fails with another code, and the good row 0
    // is not inserted either.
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
    // Row 2 now disagrees with the mapped currency although its preview showed no error, so the
    // whole commit is refused, including the unchanged row 0.
    changed["rows"][2]["currency"] = "USD";
    EXPECT_EQ(outcome([&] {
                  commitExpenses(db(), changed, parseJson(R"({"r":[0,2]})")["r"], user.role,
                                 user.id);
              }),
              "preview_needed 409");
    // The mapping is checked for whoever commits, not for whoever made the preview: the reader may
    // not use Bob's account.
    EXPECT_EQ(outcome([&] {
                  commitExpenses(db(), p, parseJson(R"({"r":[0]})")["r"], reader.role, reader.id);
              }),
              "invalid_reference 422");
    // Copied from the preview again to undo the currency change, so that only the account differs.
    changed = p;
    changed["id_account"] = userDollars;
    EXPECT_EQ(outcome([&] {
                  commitExpenses(db(), changed, parseJson(R"({"r":[0]})")["r"], user.role, user.id);
              }),
              "posting_currency_mismatch 422");
    EXPECT_EQ(snapshot(), before);
    // Matches row 2 in account, currency, name, amount and date. That row was previewed as no
    // duplicate and has now become one.
    db().execute(
        "INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,amount,date) "
        "VALUES(2,42,1,'Third',4.5,1704067200)",
        {});
    // Taken after the insert, which itself changes the ledger; the earlier snapshot would no
    // longer match.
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
        {"id_account", "4", reader, "invalid_reference 422"},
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

}  // namespace
}  // namespace ztl::ledger
