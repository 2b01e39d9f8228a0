#include "core/file.h"
#include "core/json.h"
#include "storage/schema.h"
#include "storage/schema_versions.h"
#include "storage/sqlite.h"
#include "storage/storage.h"
#include "storage/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace ztl {
namespace {

using storage::Sqlite;

using fixtures::messageOf;

// Replaces the one occurrence of `from` in `text`; fails the test when it is not there.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // EXPECT is used because ASSERT cannot appear in a function that returns a value. When the
    // search text is missing, the text comes back unchanged and the test goes on, already marked
    // as failed.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class PrepareTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return directory / "ledger.sqlite"; }
    std::string schema() const { return readFile(fixtures::schemaPath()); }

    // A schema file with `text`, beside the ledger.
    std::filesystem::path schemaFile(const std::string& text) const {
        // Writes a second file into the directory, so tests that expect the ledger to be the sole
        // entry pass fixtures::schemaPath() instead.
        const std::filesystem::path path = directory / "schema.sql";
        fixtures::writeText(path, text);
        return path;
    }

    // The ledger as a schema text makes it: the same as a new ledger created from it.
    void craft(const std::string& text) { Sqlite(file()).run("BEGIN;\n" + text + "\nCOMMIT;"); }

    // GoogleTest builds a new fixture object for each test, so ledgers are not shared between
    // tests.
    fixtures::TemporaryDirectory directory;
};

TEST_F(PrepareTest, CreatesANewLedgerInSetupState) {
    Sqlite database(file());
    prepareDatabase(database, fixtures::schemaPath());

    Sqlite reference(":memory:");
    reference.run(schema());
    EXPECT_EQ(storage::tables(database), storage::tables(reference));
    // Every table of every version.
    std::vector<std::string> tables;
    for (const Json::Value& table : storage::tables(database))
        tables.push_back(table["name"].asString());
    std::vector<std::string> versionsTables = storage::currentTables();
    std::sort(versionsTables.begin(), versionsTables.end());
    EXPECT_EQ(tables, versionsTables);
    EXPECT_EQ(storage::postingTriggers(database).size(), 4u);
    // Nothing else: the one index of its own, the indexes of UNIQUE columns and the lookup
    // indexes.
    const Json::Value others = database.query(
        "SELECT name FROM sqlite_schema WHERE type NOT IN ('table','trigger') AND name NOT "
        "LIKE 'ix\\_%' ESCAPE '\\' ORDER BY name",
        {});
    std::vector<std::string> names;
    for (const Json::Value& other : others) names.push_back(other["name"].asString());
    EXPECT_EQ(
        names,
        (std::vector<std::string>{
            "sqlite_autoindex_ztl_access_tokens_1", "sqlite_autoindex_ztl_account_shares_credit_1",
            "sqlite_autoindex_ztl_account_shares_current_1",
            "sqlite_autoindex_ztl_account_shares_savings_1", "sqlite_autoindex_ztl_plugins_1",
            "sqlite_autoindex_ztl_users_1", "ux_ztl_currencies_iso"}));
    for (const char* table : {"ztl_countries", "ztl_currencies", "ztl_user_roles"}) {
        const std::string all = std::string("SELECT * FROM ") + table + " ORDER BY id";
        EXPECT_EQ(database.query(all, {}), reference.query(all, {})) << table;
    }
    EXPECT_TRUE(database.query("SELECT * FROM ztl_settings", {}).empty());
    EXPECT_FALSE(initialized(database));
    EXPECT_EQ(directory.entries(), std::vector<std::string>{"ledger.sqlite"});
}

TEST_F(PrepareTest, ANewLedgerReceivesOnlyTablesIndexTriggersAndSeeds) {
    // The added index and category row are valid SQL in the schema file, so they exist in the
    // reference database. The ledger is still accepted without them, because the checks compare
    // neither other indexes nor row contents.
    const std::string extended = schema() +
                                 "\nCREATE INDEX ztl_expenses_by_date ON ztl_expenses(date);\n"
                                 "INSERT INTO ztl_expenses_categories(name) VALUES('Seeded');\n";
    Sqlite database(file());
    prepareDatabase(database, schemaFile(extended));
    EXPECT_TRUE(
        database.query("SELECT name FROM sqlite_schema WHERE name='ztl_expenses_by_date'", {})
            .empty());
    EXPECT_TRUE(database.query("SELECT * FROM ztl_expenses_categories", {}).empty());
}

TEST_F(PrepareTest, StartingAgainChangesNothing) {
    {
        Sqlite database(file());
        prepareDatabase(database, fixtures::schemaPath());
    }
    // The order matters: both rounds use the same file, so the ledger must be seen in its setup
    // state before the second round installs it.
    for (bool installed : {false, true}) {
        Sqlite database(file());
        if (installed) fixtures::install(database);
        // Taken after the installation, so that the comparison covers prepareDatabase alone.
        const Json::Value before = fixtures::dump(database);
        prepareDatabase(database, fixtures::schemaPath());
        EXPECT_EQ(fixtures::dump(database), before);
        EXPECT_EQ(initialized(database), installed);
    }
    EXPECT_EQ(directory.entries(), std::vector<std::string>{"ledger.sqlite"});
}

// A ledger written without the lookup indexes (or with some of them dropped) still passes the
// checks and gains them; the listings and the reference checks of a delete then use them.
TEST_F(PrepareTest, LedgersWithoutTheLookupIndexesGainThem) {
    const auto lookupIndexes = [](Sqlite& database) {
        // The underscore is a wildcard in LIKE; escaping it limits the match to names that really
        // begin with "ix_".
        return database.query(
            "SELECT name FROM sqlite_schema WHERE type='index' AND name LIKE 'ix\\_%' ESCAPE "
            "'\\' ORDER BY name",
            {});
    };
    Json::Value expected;
    {
        Sqlite database(file());
        prepareDatabase(database, fixtures::schemaPath());
        fixtures::install(database);
        expected = lookupIndexes(database);
        // An empty list would let the comparison further down pass without testing anything, so
        // the test stops here.
        ASSERT_GT(expected.size(), 0u);
        for (const Json::Value& index : expected)
            database.execute("DROP INDEX " + index["name"].asString(), {});
        // With one index put back by hand, the next start meets a ledger that already has an index
        // with this prefix and lacks others. The names must end up the same as in a new ledger.
        database.execute("CREATE INDEX ix_ztl_expenses_date ON ztl_expenses(date)", {});
    }
    Sqlite database(file());
    prepareDatabase(database, fixtures::schemaPath());
    EXPECT_EQ(lookupIndexes(database), expected);
    EXPECT_TRUE(initialized(database));
    const auto plan = [&](const std::string& sql) {
        return json(database.query("EXPLAIN QUERY PLAN " + sql, {}));
    };
    // The query plan names the index SQLite chose, which shows that the index fits the query and
    // not merely that it exists. For the duplicate check the plan must list three equality terms,
    // so narrowing by just one or two columns would fail.
    EXPECT_NE(plan("SELECT id FROM ztl_expenses WHERE id_account=1 AND date>=0")
                  .find("ix_ztl_expenses_account_date"),
              std::string::npos);
    // The import's duplicate check narrows by all three before it compares names.
    EXPECT_NE(plan("SELECT id FROM ztl_expenses WHERE id_account=1 AND id_currency=2 AND "
                   "date=3 AND amount=4.5 AND name='x' LIMIT 1")
                  .find("id_currency=? AND id_account=? AND date=?"),
              std::string::npos);
    // A lookup by account alone can use an index over account and date, because the account is its
    // leading column.
    EXPECT_NE(plan("SELECT id FROM ztl_account_history_current WHERE id_account=1")
                  .find("ix_ztl_account_history_current_account_date"),
              std::string::npos);
}

TEST_F(PrepareTest, RefusesDatabasesThatDifferFromTheSchema) {
    const std::string current = schema();
    struct Case {
        const char* name;
        std::function<std::string()> schemaText;  // the ledger as this text creates it
        std::function<void(Sqlite&)> change;      // then this, with foreign keys off
        std::string message;
    };
    const auto same = [&] { return current; };
    const auto installed = [](Sqlite& database) { fixtures::install(database); };
    const Case cases[] = {
        {"extra table", same,
         [](Sqlite& d) {
             fixtures::install(d);
             d.execute("CREATE TABLE ztl_extra (id INTEGER PRIMARY KEY)", {});
         },
         "Unexpected SQLite table inventory"},
        {"missing table", same,
         [](Sqlite& d) {
             fixtures::install(d);
             d.execute("DROP TABLE ztl_taxes", {});
         },
         "Unexpected SQLite table inventory"},
        {"changed column type",
         [&] { return replaced(current, "\n, bic TEXT\n", "\n, bic INTEGER\n"); }, installed,
         "Unexpected schema for ztl_banks"},
        {"changed NOT NULL",
         [&] { return replaced(current, "\n, creditor TEXT\n", "\n, creditor TEXT NOT NULL\n"); },
         installed, "Unexpected schema for ztl_debts"},
        {"changed default",
         [&] {
             return replaced(current, ", enabled INTEGER NOT NULL DEFAULT 0",
                             ", enabled INTEGER NOT NULL DEFAULT 1");
         },
         installed, "Unexpected schema for ztl_plugins"},
        {"missing foreign key",
         [&] {
             return replaced(current, ", id_country INTEGER REFERENCES ztl_countries (id)",
                             ", id_country INTEGER");
         },
         installed, "Unexpected schema for ztl_banks"},
        {"foreign key violation", same,
         [](Sqlite& d) {
             fixtures::install(d);
             d.execute(
                 "INSERT INTO ztl_accounts_current(id_user,id_currency,name) VALUES(99,42,'Lost')",
                 {});
         },
         "SQLite index or foreign-key integrity check failed"},
        {"missing currency index", same,
         [](Sqlite& d) {
             fixtures::install(d);
             d.execute("DROP INDEX ux_ztl_currencies_iso", {});
         },
         "SQLite index or foreign-key integrity check failed"},
        {"currency index not unique", same,
         [](Sqlite& d) {
             fixtures::install(d);
             d.execute("DROP INDEX ux_ztl_currencies_iso", {});
             d.execute("CREATE INDEX ux_ztl_currencies_iso ON ztl_currencies(iso)", {});
         },
         "SQLite index or foreign-key integrity check failed"},
        {"currency index on another column", same,
         [](Sqlite& d) {
             fixtures::install(d);
             d.execute("DROP INDEX ux_ztl_currencies_iso", {});
             d.execute("CREATE UNIQUE INDEX ux_ztl_currencies_iso ON ztl_currencies(name,iso)", {});
         },
         "SQLite index or foreign-key integrity check failed"},
        {"changed posting trigger", same,
         [&](Sqlite& d) {
             fixtures::install(d);
             const std::string sql =
                 d.query("SELECT sql FROM sqlite_schema WHERE name='ztl_post_income'", {})[0]["sql"]
                     .asString();
             d.execute("DROP TRIGGER ztl_post_income", {});
             d.execute(replaced(sql, "amount + NEW.amount WHERE", "amount  + NEW.amount WHERE"),
                       {});
         },
         "Unexpected SQLite balance posting rules"},
        {"missing posting trigger", same,
         [](Sqlite& d) {
             fixtures::install(d);
             d.execute("DROP TRIGGER ztl_savings_balance_history", {});
         },
         "Unexpected SQLite balance posting rules"},
        {"foreign trigger is no posting trigger", same,
         [](Sqlite& d) {
             fixtures::install(d);
             d.execute("DROP TRIGGER ztl_post_expense", {});
             d.execute(
                 "CREATE TRIGGER ztl_post_expenses AFTER INSERT ON ztl_expenses BEGIN SELECT 1; "
                 "END",
                 {});
         },
         "Unexpected SQLite balance posting rules"},
        {"administrator with uppercase key", same,
         [](Sqlite& d) {
             fixtures::install(d);
             d.execute("UPDATE ztl_users SET password=upper(password)", {});
         },
         "Instance has settings but no usable administrator"},
        {"administrator with a short key", same,
         [](Sqlite& d) {
             fixtures::install(d);
             d.execute("UPDATE ztl_users SET password=substr(password,1,142)", {});
         },
         "Instance has settings but no usable administrator"},
        {"administrator without user name", same,
         [](Sqlite& d) {
             fixtures::install(d);
             d.execute("UPDATE ztl_users SET username=''", {});
         },
         "Instance has settings but no usable administrator"},
        {"only ordinary users", same,
         [](Sqlite& d) {
             fixtures::install(d);
             d.execute("UPDATE ztl_users SET id_role=2, is_admin=0", {});
         },
         "Instance has settings but no usable administrator"},
        {"users without settings", same,
         [](Sqlite& d) {
             d.execute("INSERT INTO ztl_users(username,password,id_role) VALUES('u',?,1)",
                       {fixtures::storedPassword()});
         },
         "Existing users found without instance settings"},
        {"two settings rows", same,
         [](Sqlite& d) {
             fixtures::install(d);
             d.execute("PRAGMA ignore_check_constraints=ON", {});
             d.execute(
                 "INSERT INTO ztl_settings(id,lang,theme,db_version) "
                 "VALUES(2,'en','x',(SELECT db_version FROM ztl_settings))",
                 {});
         },
         "Expected a singleton settings row"},
        {"unknown version", same, [](Sqlite& d) { fixtures::install(d, "0.4"); },
         "Unsupported SQLite schema version"},
        {"newer version", same,
         [](Sqlite& d) { fixtures::install(d, std::string(currentSchemaVersion) + ".1"); },
         "Unsupported SQLite schema version"},
        {"no version",
         [&] { return replaced(current, ", db_version TEXT NOT NULL", ", db_version TEXT"); },
         [](Sqlite& d) {
             fixtures::install(d);
             d.execute("UPDATE ztl_settings SET db_version=NULL", {});
         },
         "Unsupported SQLite schema version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file());
        craft(c.schemaText());
        {
            Sqlite database(file());
            database.execute("PRAGMA foreign_keys=OFF", {});
            c.change(database);
        }
        Sqlite database(file());
        const Json::Value before = fixtures::dump(database);
        EXPECT_EQ(messageOf([&] { prepareDatabase(database, fixtures::schemaPath()); }), c.message);
        EXPECT_EQ(fixtures::dump(database), before);
        // Refused before any migration: no pre-migration copy.
        EXPECT_EQ(directory.entries(), std::vector<std::string>{"ledger.sqlite"});
    }
}

TEST_F(PrepareTest, RefusesAFaultySchemaFile) {
    const std::string current = schema();
    const std::string table = "CREATE TABLE ztl_taxes (";
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    // TEMPORARY moves a table into SQLite's temp schema, where it no longer counts, leaving 19. In
    // both count cases the new ledger agrees with the reference, and the fixed number 20 is what
    // refuses it. The trigger case cuts the text from the first trigger up to the reference data.
    // The 1 in the last message is SQLite's general error code, SQLITE_ERROR.
    const Case cases[] = {
        {"19 tables",
         replaced(current, "CREATE TABLE ztl_plugins (", "CREATE TEMPORARY TABLE ztl_plugins ("),
         "Unexpected SQLite table inventory"},
        {"21 tables", current + "\nCREATE TABLE ztl_extra (id INTEGER PRIMARY KEY);\n",
         "Unexpected SQLite table inventory"},
        {"no currency index",
         replaced(current, "CREATE UNIQUE INDEX ux_ztl_currencies_iso ON ztl_currencies(iso);", ""),
         "SQLite index or foreign-key integrity check failed"},
        {"currency index on another column",
         replaced(current, "ux_ztl_currencies_iso ON ztl_currencies(iso)",
                  "ux_ztl_currencies_iso ON ztl_currencies(iso,name)"),
         "SQLite index or foreign-key integrity check failed"},
        {"no posting triggers",
         current.substr(0, current.find("CREATE TRIGGER ztl_post_income")) +
             current.substr(current.find("-- Reference data.")),
         "Missing balance posting rules in schema"},
        {"a syntax error", replaced(current, table, "CREATE TABL ztl_taxes ("),
         "SQLite operation failed (1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file());
        Sqlite database(file());
        EXPECT_EQ(messageOf([&] { prepareDatabase(database, schemaFile(c.text)); }), c.message);
        // Nothing of a refused creation stays.
        EXPECT_TRUE(storage::tables(database).empty());
    }
    // The schema file is read before the ledger is touched, so what the last case left in the file
    // does not matter.
    Sqlite database(file());
    const std::filesystem::path missing = directory / "missing.sql";
    EXPECT_EQ(messageOf([&] { prepareDatabase(database, missing); }),
              "Cannot read " + missing.string());
}

TEST_F(PrepareTest, OnlyTheSqliteRepositoryCanBePrepared) {
    // The schema path is valid, so the exception can come from the repository type alone.
    fixtures::OtherRepository other;
    EXPECT_THROW(prepareDatabase(other, fixtures::schemaPath()), std::bad_cast);
}

TEST_F(PrepareTest, InitializedNeedsSettingsAndAWellFormedAdministrator) {
    Sqlite database(file());
    prepareDatabase(database, fixtures::schemaPath());
    const std::string key(64, 'c');
    struct Case {
        const char* name;
        std::string password;
        int role;
        bool expected;
    };
    const Case cases[] = {
        {"current form", "pbkdf2-sha256$" + std::string(64, 'f') + "$" + key, 1, true},
        {"legacy digest", key, 1, true},
        {"role 2", key, 2, false},
        {"uppercase digest", std::string(64, 'C'), 1, false},
        {"wrong prefix", "pbkdf2-sha512$" + std::string(64, 'f') + "$" + key, 1, false},
        {"misplaced separator", "pbkdf2-sha256$" + std::string(65, 'f') + key, 1, false},
        {"65 characters", key + "c", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database.execute("DELETE FROM ztl_users", {});
        database.execute("DELETE FROM ztl_settings", {});
        database.execute("INSERT INTO ztl_users(username,password,id_role) VALUES('a',?,?)",
                         {c.password, c.role});
        EXPECT_FALSE(initialized(database));  // no settings row yet
        database.execute(
            "INSERT INTO ztl_settings(id,lang,theme,db_version) VALUES(1,'en','light',?)",
            {currentSchemaVersion});
        EXPECT_EQ(initialized(database), c.expected);
    }
}

}  // namespace
}  // namespace ztl
