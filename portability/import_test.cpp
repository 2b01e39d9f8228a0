/*
 * Drives the expense import against a seeded ledger, first through previewExpenses alone and then
 * through commitExpenses, which takes the preview's own answer plus an array of row indices. Rows
 * are written as JSON text by row(), which starts from a valid row and replaces single members, so
 * a case differs from a good one only in what it names. Around refusals, and around the previews
 * that must only read, a snapshot of the tables is taken before and compared after.
 */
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
    // Looked up by name because the id is needed twice: request() sends it as the mapping's
    // category, and the commit test expects it in the inserted rows.
    std::int64_t food() {
        return db()
            .query("SELECT id FROM ztl_expenses_categories WHERE name='Food'", {})[0]["id"]
            .asInt64();
    }
    // A preview request for Bob's euro account with `rows` (JSON array text).
    Json::Value request(const std::string& rows) {
        // `rows` is spliced in unquoted, so it has to be complete JSON text such as "[]" or
        // "[{...}]". The category is added afterwards because its id is known only from the
        // database.
        Json::Value input = parseJson(
            R"({"dataset":"expenses","id_account":2,"id_currency":42,"rows":)" + rows + "}");
        input["id_category"] = Json::Int64(food());
        return input;
    }
    Json::Value preview(const std::string& rows) {
        return previewExpenses(db(), request(rows), user.role, user.id);
    }
    // Everything an import could have written.
    std::string snapshot() {
        // The three results are joined into one string, so a single comparison notices a new
        // expense, a moved balance or an added history row.
        return json(db().query("SELECT * FROM ztl_expenses ORDER BY id", {})) +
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
    // The first row plus i = 1 to 500 makes 501 rows, one more than a preview accepts. Each added
    // row has its own date.
    std::string many = "[" + row();
    for (int i = 1; i < 501; ++i) many += "," + row(R"("date":)" + std::to_string(day0 + i));
    many += "]";
    struct Case {
        const char* member;
        std::string value;  // JSON text; empty removes the member
        Who who;
        const char* expected;
    };
    // Each case changes one member of a request that would pass, so the code can only come from
    // that member. Account 1 passes for the administrator but is invalid_reference for the user,
    // the same answer as for account 99, so a refusal does not tell a hidden account from an
    // absent one.
    const std::vector<Case> cases = {
        {"dataset", R"("income")", user, "expense_target 422"},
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
        // The request is built anew for each case, so a removed or replaced member does not carry
        // over to the next one.
        Json::Value input = request("[" + row() + "]");
        // The value is wrapped as {"v":...} and taken out again, so that bare scalars such as 2.5
        // or true can be parsed as part of an object.
        if (c.value.empty())
            input.removeMember(c.member);
        else
            input[c.member] = parseJson(R"({"v":)" + c.value + "}")["v"];
        EXPECT_EQ(outcome([&] { previewExpenses(db(), input, c.who.role, c.who.id); }), c.expected)
            << c.member << "=" << c.value;
    }
    // An account without an opening balance, in its own currency.
    Json::Value input = request("[" + row() + "]");
    // Account and currency change together. With the euro currency left in place the request would
    // break the currency rule as well, and the missing opening balance would not be tested on its
    // own.
    input["id_account"] = userNoBalance;
    input["id_currency"] = usd;
    EXPECT_EQ(outcome([&] { previewExpenses(db(), input, user.role, user.id); }),
              "opening_balance_required 422");
    // This covers the accepted previews in the table too, since a preview must not write even when
    // it succeeds.
    EXPECT_EQ(snapshot(), before);

    // 500 rows are the most one preview takes.
    std::string most = many.substr(0, many.rfind(",{")) + "]";
    // Cutting at the last ",{" drops the 501st row together with the closing bracket, which is
    // then put back. This works because rows are flat objects, so ",{" occurs only between rows.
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

}  // namespace
}  // namespace ztl::ledger
