// The schema file's own rules, checked on a ledger created from it: declared types and
// references the record layer relies on, seed rows, and the balance posting triggers.
#include "storage/schema.h"
#include "core/error.h"
#include "storage/sqlite.h"
#include "storage/storage.h"
#include "storage/testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace ztl {
namespace {

using storage::Sqlite;

using fixtures::errorOf;

// Googletest builds a new fixture object for each test, so every test starts from its own
// in-memory database and may change it freely. The constructor's order matters: the tables come
// first, and the account rows need user 1 and currency 42 to be there already, since Sqlite turns
// foreign keys on when it opens.
class SchemaTest : public ::testing::Test {
protected:
    SchemaTest() : database(":memory:") {
        prepareDatabase(database, fixtures::schemaPath());
        fixtures::install(database);
        // A current account in euro (42) with an opening balance, one without, and a
        // savings account.
        database.execute(
            "INSERT INTO ztl_accounts_current(id,id_user,id_currency,name,amount) VALUES"
            "(1,1,42,'Giro',100),(2,1,42,'New',NULL)",
            {});
        database.execute(
            "INSERT INTO ztl_accounts_savings(id,id_user,id_currency,name,amount) VALUES"
            "(1,1,42,'Reserve',500)",
            {});
        database.execute("INSERT INTO ztl_expenses_categories(id,name) VALUES(1,'Food')", {});
    }

    // An account whose amount is NULL gives a JSON null here, not 0.
    Json::Value balance(int account) {
        return database.query("SELECT amount FROM ztl_accounts_current WHERE id=?",
                              {account})[0]["amount"];
    }
    // The table name cannot be bound as a parameter, so the kind, "current" or "savings", is
    // joined into the text. Ordering by id lets tests address the rows by position, oldest first.
    Json::Value history(const char* kind) {
        return database.query(std::string("SELECT id_account,amount FROM ztl_account_history_") +
                                  kind + " ORDER BY id",
                              {});
    }
    std::int64_t count(const char* table) {
        return database.query(std::string("SELECT count(*) AS n FROM ") + table, {})[0]["n"]
            .asInt64();
    }

    Sqlite database;
};

TEST_F(SchemaTest, DeclaredTypesFollowTheRecordLayersRules) {
    for (const Json::Value& table : storage::tables(database)) {
        const std::string name = table["name"].asString();
        std::set<std::string> keyColumns;
        for (const Json::Value& key :
             database.query("PRAGMA foreign_key_list(" + storage::qualified(name) + ")", {})) {
            keyColumns.insert(key["from"].asString());
            // Only a balance history, a share, a user's preferences and access tokens (with
            // their accounts), a category's budgets and its import rules follow what they hang
            // off; every other reference blocks.
            const bool byProduct = name.rfind("ztl_account_history_", 0) == 0 ||
                                   name.rfind("ztl_account_shares_", 0) == 0 ||
                                   name == "ztl_user_preferences" || name == "ztl_access_tokens" ||
                                   name == "ztl_access_token_accounts" ||
                                   (name == "ztl_budgets" && key["from"] == "id_category") ||
                                   name == "ztl_import_rules";
            EXPECT_EQ(key["on_delete"], byProduct ? "CASCADE" : "NO ACTION")
                << name << "." << key["from"].asString();
        }
        for (const Json::Value& column :
             database.query("PRAGMA table_info(" + storage::qualified(name) + ")", {})) {
            const std::string columnName = column["name"].asString();
            const std::string type = column["type"].asString();
            SCOPED_TRACE(name + "." + columnName);
            EXPECT_TRUE(type == "INTEGER" || type == "REAL" || type == "TEXT") << type;
            if (columnName == "id") {
                EXPECT_EQ(type, "INTEGER");
                EXPECT_EQ(column["pk"], 1);
            }
            if (columnName.rfind("id_", 0) == 0) {
                EXPECT_EQ(type, "INTEGER");
                EXPECT_EQ(keyColumns.count(columnName), 1u) << "no foreign key";
            }
            if (columnName == "date" || columnName == "billing_date" || columnName == "status" ||
                columnName == "is_admin" || columnName == "enabled" || columnName == "may_write") {
                EXPECT_EQ(type, "INTEGER");
            }
            if (columnName == "amount") {
                EXPECT_EQ(type, "REAL");
            }
        }
    }
}

TEST_F(SchemaTest, EveryAccountOwnedTableHasADate) {
    for (const char* table :
         {"ztl_income", "ztl_income_planned", "ztl_expenses", "ztl_expenses_planned",
          "ztl_expenses_recurring", "ztl_debts", "ztl_taxes"}) {
        SCOPED_TRACE(table);
        EXPECT_TRUE(storage::hasColumn(database, table, "date"));
        const Json::Value keys = database.query(
            std::string("SELECT \"table\" FROM pragma_foreign_key_list(?) WHERE \"from\"="
                        "'id_account'"),
            {table});
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0]["table"], "ztl_accounts_current");
    }
}

TEST_F(SchemaTest, IncomeDefinitionsKeepTheFragmentsTheMigrationEdits) {
    for (const char* table : {"ztl_income", "ztl_income_planned"}) {
        const std::string sql =
            database.query("SELECT sql FROM sqlite_schema WHERE name=?", {table})[0]["sql"]
                .asString();
        // sqlite_schema keeps the column text of CREATE TABLE as it was written, so spacing and
        // line ends count here. The fragment ends in a newline straight after NOT NULL: a comma
        // there, or a reformatted schema file, fails the check.
        EXPECT_NE(sql.find(", date INTEGER NOT NULL\n"), std::string::npos) << table;
    }
    const std::string income =
        database.query("SELECT sql FROM sqlite_schema WHERE name='ztl_income'", {})[0]["sql"]
            .asString();
    EXPECT_NE(income.find(", description TEXT"), std::string::npos);
}

TEST_F(SchemaTest, SeedRowsCoverCountriesCurrenciesAndRoles) {
    const Json::Value roles = database.query("SELECT id,name FROM ztl_user_roles ORDER BY id", {});
    ASSERT_EQ(roles.size(), 3u);
    // The ids must be exactly 1, 2 and 3; ReferencedRowsCannotBeDeleted uses role 4 as one that
    // does not exist.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(roles[i]["id"], i + 1);

    EXPECT_EQ(count("ztl_countries"), 249);
    // GLOB is case-sensitive and matches the whole value, so "de" and "DEU" both count as wrong. A
    // NULL iso makes NOT GLOB yield NULL instead of true, which is why it needs its own condition.
    EXPECT_TRUE(database
                    .query("SELECT id FROM ztl_countries WHERE iso NOT GLOB '[A-Z][A-Z]' OR "
                           "name='' OR iso IS NULL",
                           {})
                    .empty());
    // As many distinct codes as rows means that no code occurs twice.
    EXPECT_EQ(database.query("SELECT count(DISTINCT iso) AS n FROM ztl_countries", {})[0]["n"],
              249);

    EXPECT_GE(count("ztl_currencies"), 150);
    EXPECT_TRUE(database
                    .query("SELECT id FROM ztl_currencies WHERE iso NOT GLOB '[A-Z][A-Z][A-Z]' "
                           "OR name='' OR description IS NULL OR description=''",
                           {})
                    .empty());
    for (const char* code : {"EUR", "USD", "GBP", "CHF", "JPY", "XOF"}) {
        EXPECT_EQ(database.query("SELECT id FROM ztl_currencies WHERE iso=?", {code}).size(), 1u)
            << code;
    }
    // Test and "no currency" codes and withdrawn currencies are not offered.
    for (const char* code : {"XTS", "XXX", "HRK", "BGN"}) {
        EXPECT_TRUE(database.query("SELECT id FROM ztl_currencies WHERE iso=?", {code}).empty())
            << code;
    }
}

TEST_F(SchemaTest, PostingsMoveTheBalanceAndWriteHistory) {
    struct Case {
        const char* sql;
        double balance;
    };
    // The cases build on each other and must stay in this order: 100 + 1000 = 1100, less 2.5 is
    // 1097.5, and less -0.5 is 1098. These values are exact in binary floating point, so comparing
    // for equality works.
    const Case cases[] = {
        {"INSERT INTO ztl_income(id_account,name,amount,date) VALUES(1,'Salary',1000,0)", 1100},
        {"INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,amount,date) "
         "VALUES(1,42,1,'Bread',2.5,0)",
         1097.5},
        {"INSERT INTO ztl_expenses(id_account,id_currency,name,amount,date) "
         "VALUES(1,42,'Refund',-0.5,0)",
         1098},
        {"INSERT INTO ztl_expenses(id_account,id_currency,name,amount,date) "
         "VALUES(1,42,'Free',0,0)",
         1098},  // no change, no history row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        database.execute(c.sql, {});
        EXPECT_EQ(balance(1), c.balance);
    }
    const Json::Value rows = history("current");
    ASSERT_EQ(rows.size(), 3u);
    // A history row holds the balance after the posting, not the posted amount: the first is 1100,
    // not 1000.
    EXPECT_EQ(rows[0]["amount"], 1100.0);
    EXPECT_EQ(rows[2]["amount"], 1098.0);
    EXPECT_EQ(rows[2]["id_account"], 1);
    // Planned entries post nothing.
    database.execute(
        "INSERT INTO ztl_expenses_planned(id_account,id_currency,name,amount,date) "
        "VALUES(1,42,'Later',50,0)",
        {});
    EXPECT_EQ(balance(1), 1098.0);
}

TEST_F(SchemaTest, RefusedPostingsWriteNothing) {
    // Account 3 starts at the largest finite double, so that a further posting can push the
    // balance out of range.
    database.execute(
        "INSERT INTO ztl_accounts_current(id,id_user,id_currency,name,amount) "
        "VALUES(3,1,42,'Big',?)",
        {std::numeric_limits<double>::max()});
    struct Case {
        const char* sql;
        std::pair<std::string, int> expected;
    };
    // Account 2 has no opening balance, and currency 140 differs from account 1's 42. 'much' stays
    // text because REAL affinity converts only text that looks like a number. An expense is
    // subtracted, so the huge negative one adds to account 3 and overflows, just as the income of
    // 1e308 does. For the missing account 9 the posting trigger must raise none of its own codes,
    // or the foreign key's 409 would not be the result.
    const Case cases[] = {
        {"INSERT INTO ztl_expenses(id_account,id_currency,name,amount,date) VALUES(2,42,'x',1,0)",
         {"opening_balance_required", 422}},
        {"INSERT INTO ztl_income(id_account,name,amount,date) VALUES(2,'x',1,0)",
         {"opening_balance_required", 422}},
        {"INSERT INTO ztl_expenses(id_account,id_currency,name,amount,date) VALUES(1,140,'x',1,0)",
         {"posting_currency_mismatch", 422}},
        {"INSERT INTO ztl_expenses(id_account,id_currency,name,amount,date) "
         "VALUES(1,42,'x',NULL,0)",
         {"posting_amount_required", 422}},
        {"INSERT INTO ztl_income(id_account,name,date) VALUES(1,'x',0)",
         {"posting_amount_required", 422}},
        {"INSERT INTO ztl_income(id_account,name,amount,date) VALUES(1,'x','much',0)",
         {"posting_amount_required", 422}},
        {"INSERT INTO ztl_expenses(id_account,id_currency,name,amount,date) "
         "VALUES(3,42,'x',-1.7976931348623157e308,0)",
         {"invalid_balance", 422}},
        {"INSERT INTO ztl_income(id_account,name,amount,date) VALUES(3,'x',1e308,0)",
         {"invalid_balance", 422}},
        {"INSERT INTO ztl_expenses(id_account,id_currency,name,amount,date) VALUES(9,42,'x',1,0)",
         {"constraint", 409}},  // no such account
        {"INSERT INTO ztl_expenses(id_account,id_currency,name,amount,date) "
         "VALUES(1,42,'x',1,NULL)",
         {"constraint", 409}},
    };
    // One snapshot serves all cases, because a refused statement must leave the whole dump as it
    // was.
    const Json::Value before = fixtures::dump(database);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(errorOf([&] { database.execute(c.sql, {}); }), c.expected);
        EXPECT_EQ(fixtures::dump(database), before);
    }
}

TEST_F(SchemaTest, BalanceHistoryFollowsDirectEdits) {
    struct Case {
        const char* sql;
        const char* kind;
        std::size_t rows;
    };
    // Each number is the total in that history table after the statement, not the rows it added,
    // so the order matters. The fixture's inserts write no history: the change to 150 gives the
    // first current row, and account 2's opening at 0 the second. The credit update must leave the
    // savings total at 1.
    const Case cases[] = {
        {"UPDATE ztl_accounts_current SET amount=150 WHERE id=1", "current", 1},
        {"UPDATE ztl_accounts_current SET amount=150.0 WHERE id=1", "current", 1},  // unchanged
        {"UPDATE ztl_accounts_current SET name='Main' WHERE id=1", "current", 1},
        {"UPDATE ztl_accounts_current SET amount=NULL WHERE id=1", "current", 1},  // cleared
        {"UPDATE ztl_accounts_current SET amount=0 WHERE id=2", "current", 2},     // opening
        {"UPDATE ztl_accounts_savings SET amount=550 WHERE id=1", "savings", 1},
        {"UPDATE ztl_accounts_credit SET amount=10", "savings", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        database.execute(c.sql, {});
        EXPECT_EQ(history(c.kind).size(), c.rows);
    }
    const Json::Value savings = history("savings");
    EXPECT_EQ(savings[0]["amount"], 550.0);
    // The minute on either side allows for the clock moving on between the updates and this query.
    // Adding or subtracting 60 also turns strftime's text into a number, which the integer dates
    // can be compared with.
    const Json::Value dated = database.query(
        "SELECT date FROM ztl_account_history_current WHERE date BETWEEN "
        "strftime('%s','now')-60 AND strftime('%s','now')+60",
        {});
    EXPECT_EQ(dated.size(), 2u);
}

TEST_F(SchemaTest, ReferencedRowsCannotBeDeleted) {
    database.execute("INSERT INTO ztl_income(id_account,name,amount,date) VALUES(1,'Salary',1,0)",
                     {});
    const char* cases[] = {
        "DELETE FROM ztl_accounts_current WHERE id=1",  // the income refers to it
        "DELETE FROM ztl_users WHERE id=1",
        "DELETE FROM ztl_currencies WHERE id=42",
        "DELETE FROM ztl_user_roles WHERE id=1",
        "INSERT INTO ztl_currencies(name,iso) VALUES('Second euro','EUR')",
        "INSERT INTO ztl_users(username,password,id_role) VALUES('admin','x',2)",
        "INSERT INTO ztl_users(username,password,id_role) VALUES('other','x',4)",
        "INSERT INTO ztl_settings(id,lang,theme,db_version) "
        "VALUES(2,'en','light',(SELECT db_version FROM ztl_settings))",
        "INSERT INTO ztl_expenses_recurring(id_account,name,interval_count,interval_unit,date) "
        "VALUES(1,'Rent',1,'fortnight',0)",
    };
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(errorOf([&] { database.execute(sql, {}); }),
                  (std::pair<std::string, int>("constraint", 409)));
    }
    // Without references, deleting works.
    database.execute("DELETE FROM ztl_accounts_current WHERE id=2", {});
    EXPECT_EQ(count("ztl_accounts_current"), 1);
}

TEST_F(SchemaTest, DeletingAnAccountTakesItsBalanceHistoryAlong) {
    // This moves account 1 from 100 to 101 and so writes the current history row that the cascade
    // has to remove.
    database.execute("INSERT INTO ztl_income(id_account,name,amount,date) VALUES(1,'Salary',1,0)",
                     {});
    database.execute("UPDATE ztl_accounts_savings SET amount=600 WHERE id=1", {});
    ASSERT_EQ(history("current").size(), 1u);
    ASSERT_EQ(history("savings").size(), 1u);

    // The income must go first: its reference to the account has no cascade and would block the
    // next DELETE.
    database.execute("DELETE FROM ztl_income", {});
    database.execute("DELETE FROM ztl_accounts_current WHERE id=1", {});
    database.execute("DELETE FROM ztl_accounts_savings WHERE id=1", {});
    // The history rows go by ON DELETE CASCADE, which SQLite carries out only while foreign keys
    // are enabled on the connection.
    EXPECT_EQ(count("ztl_account_history_current"), 0);
    EXPECT_EQ(count("ztl_account_history_savings"), 0);
}

}  // namespace
}  // namespace ztl
