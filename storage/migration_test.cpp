// Ledgers of every older schema version, built from the current schema by undoing each
// migration step, are migrated by prepareDatabase with their data.
#include "core/file.h"
#include "storage/schema.h"
#include "storage/schema_versions.h"
#include "storage/sqlite.h"
#include "storage/storage.h"
#include "storage/testing.h"

#include <gtest/gtest.h>

#include <functional>

namespace ztl {
namespace {

using storage::Sqlite;

using fixtures::messageOf;

// "ledger.sqlite.pre-" + version + "." + twelve lowercase hexadecimal digits + ".backup".
bool preMigrationName(const std::string& name, const std::string& version) {
    // For version "0.7" the prefix has 22 characters, so a valid name has 22 + 12 + 7 = 41. A copy
    // named for "0.7.1" has 43 and already fails on length.
    const std::string prefix = "ledger.sqlite.pre-" + version + ".";
    const std::string suffix = ".backup";
    // The length check comes first: it keeps the offsets below inside the name, where compare and
    // substr would otherwise throw, and leaves exactly twelve characters between prefix and
    // suffix.
    if (name.size() != prefix.size() + 12 + suffix.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    if (name.compare(prefix.size() + 12, suffix.size(), suffix) != 0) return false;
    const std::string digits = name.substr(prefix.size(), 12);
    return digits.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, since an empty one matches at every
// position.
std::string replacedEverywhere(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class MigrationTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return directory / "ledger.sqlite"; }

    // A ledger of `version`. With `settings`, an installed instance holding accounts,
    // postings, history and (where the version has dated income) income; without, an
    // empty one in setup state, whose version only its structure tells.
    void build(const std::string& version, bool settings) {
        Sqlite database(file());
        prepareDatabase(database, fixtures::schemaPath());
        if (settings) {
            fixtures::install(database, version);
            database.run(
                "INSERT INTO ztl_accounts_current(id,id_user,id_currency,name,amount) "
                "VALUES(1,1,42,'Giro',100);"
                "INSERT INTO ztl_accounts_savings(id,id_user,id_currency,name,amount) "
                "VALUES(1,1,42,'Reserve',500);"
                "INSERT INTO ztl_expenses_categories(id,name) VALUES(1,'Food');"
                "INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,amount,date) "
                "VALUES(1,42,1,'Bread',10,1700000000);"
                "UPDATE ztl_accounts_savings SET amount=550;");
        }
        fixtures::downgrade(database, version);
        if (!settings) return;
        if (version == "0.6") {
            // Old history rows with ids of their own and a counter beyond them.
            database.run(
                "INSERT INTO ztl_account_history_current(id,id_account,date,amount) VALUES"
                "(5,1,1600000000,80),(6,1,1600000100,90),(9,1,1600000200,95);"
                "UPDATE sqlite_sequence SET seq=20 WHERE name='ztl_account_history_current';");
        }
        // Dated income, with its status while income had one, and planned income too while
        // nothing posted it.
        if (!storage::hasColumn(database, "ztl_income", "date")) return;
        if (storage::hasColumn(database, "ztl_income", "status")) {
            database.run(
                "INSERT INTO ztl_income(id_account,name,description,amount,status,date) "
                "VALUES(1,'Salary','May',1000,1,1700000100);");
        } else {
            database.run(
                "INSERT INTO ztl_income(id_account,name,description,amount,date) "
                "VALUES(1,'Salary','May',1000,1700000100);");
        }
        if (storage::postingTriggers(database).empty()) {
            database.run(
                "INSERT INTO ztl_income_planned(id_account,name,amount,date,status) "
                "VALUES(1,'Bonus',300,1800000000,0);");
        }
    }

    std::vector<std::string> preMigrationCopies() const {
        std::vector<std::string> copies;
        for (const std::string& name : directory.entries()) {
            // The loose match also counts copies with a malformed name; the exact form is checked
            // separately by preMigrationName.
            if (name.find(".pre-") != std::string::npos) copies.push_back(name);
        }
        return copies;
    }

    fixtures::TemporaryDirectory directory;
};

TEST_F(MigrationTest, EveryOlderVersionReachesTheCurrentOneWithItsData) {
    const std::vector<std::string> older = storage::olderVersions();
    ASSERT_FALSE(older.empty());
    for (const std::string& version : older) {
        SCOPED_TRACE(version);
        std::filesystem::remove_all(directory.path());
        std::filesystem::create_directories(directory.path());
        build(version, true);

        Json::Value before;
        {
            Sqlite database(file());
            before = fixtures::dump(database)["rows"];
            prepareDatabase(database, fixtures::schemaPath());
        }
        Sqlite database(file());
        const Json::Value after = fixtures::dump(database)["rows"];

        EXPECT_EQ(database.query("SELECT db_version FROM ztl_settings", {})[0]["db_version"],
                  currentSchemaVersion);
        for (const std::string& table : before.getMemberNames()) {
            if (table == "ztl_settings" || table == "sqlite_sequence") continue;
            Json::Value expected = before[table];
            if (table == "ztl_income") {
                for (Json::Value& row : expected) row.removeMember("status");
            }
            EXPECT_EQ(after[table], expected) << table;
        }
        // A migrated ledger starts with an empty history of changes, and so an empty trash.
        EXPECT_TRUE(after.isMember("ztl_changes"));
        EXPECT_EQ(after.get("ztl_changes", Json::Value(Json::arrayValue)).size(), 0u);
        for (const std::string& table : after.getMemberNames()) {
            if (!before.isMember(table)) {
                EXPECT_TRUE(after[table].empty()) << table;
            }
        }
        Json::Value settings = before["ztl_settings"][0];
        settings["db_version"] = currentSchemaVersion;
        EXPECT_EQ(after["ztl_settings"][0], settings);

        // The copy taken before migrating holds the old ledger.
        const std::vector<std::string> copies = preMigrationCopies();
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(preMigrationName(copies[0], version)) << copies[0];
        {
            Sqlite copy(directory / copies[0]);
            EXPECT_EQ(fixtures::dump(copy)["rows"], before);
        }

        // The migrated ledger is current: a second start changes nothing, and postings work.
        const Json::Value migrated = fixtures::dump(database);
        prepareDatabase(database, fixtures::schemaPath());
        EXPECT_EQ(fixtures::dump(database), migrated);
        EXPECT_EQ(preMigrationCopies().size(), 1u);
        database.execute(
            "INSERT INTO ztl_expenses(id_account,id_currency,name,amount,date) "
            "VALUES(1,42,'x',1,0)",
            {});
        const Json::Value newest = database.query(
            "SELECT id,amount FROM ztl_account_history_current ORDER BY id DESC LIMIT 1", {});
        ASSERT_EQ(newest.size(), 1u);
        EXPECT_EQ(newest[0]["amount"], database.query("SELECT amount FROM ztl_accounts_current "
                                                      "WHERE id=1",
                                                      {})[0]["amount"]);
        if (version == "0.6") {
            // The counter continues after the old one, not after the highest old id.
            EXPECT_EQ(newest[0]["id"], 21);
        }
    }
}

// The copy holds the whole ledger: it is the owner's alone, even beside a ledger that an
// older program left readable to all and under a mask that takes nothing away.
TEST_F(MigrationTest, ThePreMigrationCopyIsTheOwnersAlone) {
    build(storage::olderVersions().back(), true);
    std::filesystem::permissions(file(), std::filesystem::perms(0644));
    const fixtures::FileMask permissive(0);
    {
        Sqlite database(file());
        prepareDatabase(database, fixtures::schemaPath());
    }
    const std::vector<std::string> copies = preMigrationCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(fixtures::accessOf(directory / copies[0]), "600");
}

// Every older version that had the income tables; before them, a ledger without settings
// shows nothing to tell its version by.
TEST_F(MigrationTest, SetupStateLedgersAreRecognisedByTheirStructure) {
    std::size_t recognised = 0;
    for (const std::string& version : storage::olderVersions()) {
        SCOPED_TRACE(version);
        std::filesystem::remove_all(directory.path());
        std::filesystem::create_directories(directory.path());
        build(version, false);
        {
            Sqlite database(file());
            if (storage::columns(database, "ztl_income").empty()) continue;
        }
        ++recognised;
        {
            Sqlite database(file());
            prepareDatabase(database, fixtures::schemaPath());
        }
        Sqlite database(file());
        Sqlite reference(":memory:");
        reference.run(readFile(fixtures::schemaPath()));
        for (const Json::Value& table : storage::tables(reference)) {
            const std::string name = table["name"].asString();
            EXPECT_EQ(storage::columns(database, name), storage::columns(reference, name)) << name;
        }
        EXPECT_EQ(storage::postingTriggers(database), storage::postingTriggers(reference));
        EXPECT_TRUE(database.query("SELECT * FROM ztl_settings", {}).empty());
        const std::vector<std::string> copies = preMigrationCopies();
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(preMigrationName(copies[0], version)) << copies[0];
    }
    EXPECT_GT(recognised, 0u);
}

TEST_F(MigrationTest, RefusalsLeaveTheLedgerUnchanged) {
    // One refusal: build a ledger of `version`, apply `change` to it, and expect prepareDatabase
    // to fail with exactly `message`. `name` only labels a failure.
    struct Case {
        const char* name;
        const char* version;
        bool settings;
        std::function<void(Sqlite&)> change;
        std::string schemaText;  // empty: the schema file as it is
        std::string message;
    };
    // The last case doubles one space in this text. The SQL means the same, but addIncome looks
    // for the literal ", date INTEGER NOT NULL", finds nothing and throws.
    const std::string schema = readFile(fixtures::schemaPath());
    const Case cases[] = {
        {"history row without account", "0.6", true,
         [](Sqlite& d) {
             d.execute(
                 "INSERT INTO ztl_account_history_current(id_account,date,amount) VALUES(NULL,1,2)",
                 {});
         },
         "", "Migration blocked: reconcile NULL current-history account links"},
        {"income without dates", "0.7", true,
         [](Sqlite& d) {
             d.execute(
                 "INSERT INTO ztl_income(id_account,name,description,amount,status) "
                 "VALUES(1,'Salary',NULL,1000,0)",
                 {});
         },
         "", "Migration blocked: populated v0.7 income requires reviewed timestamp backfill"},
        {"planned income without dates", "0.7", true,
         [](Sqlite& d) {
             // ztl_income is empty and handled first, so it has already gained its date column
             // when this row causes the refusal; that change has to be rolled back too.
             d.execute(
                 "INSERT INTO ztl_income_planned(id_account,name,amount,status) "
                 "VALUES(1,'Bonus',1,0)",
                 {});
         },
         "", "Migration blocked: populated v0.7 income requires reviewed timestamp backfill"},
        {"posting rules of another kind", "0.7.2", true,
         [](Sqlite& d) {
             d.execute("DROP TRIGGER ztl_post_expense", {});
             // The trigger keeps its name and table and differs only in its body, so the refusal
             // depends on comparing the SQL text.
             d.execute(
                 "CREATE TRIGGER ztl_post_expense AFTER INSERT ON ztl_expenses BEGIN "
                 "UPDATE ztl_accounts_current SET amount=amount+NEW.amount WHERE "
                 "id=NEW.id_account; END",
                 {});
         },
         "", "Unexpected SQLite balance posting rules"},
        {"no administrator", "0.6.1", true,
         [](Sqlite& d) { d.execute("UPDATE ztl_users SET password=upper(password)", {}); }, "",
         "Existing installation lacks a usable administrator"},
        {"income dated already", "0.7", true,
         [](Sqlite& d) { d.execute("ALTER TABLE ztl_income_planned ADD COLUMN date INTEGER", {}); },
         "", "Unexpected v0.7 income schema"},
        {"setup-state income of another shape", "0.7", false,
         [](Sqlite& d) {
             d.execute("ALTER TABLE ztl_income DROP COLUMN status", {});
             // Same column name, other type. SQLite accepts a NOT NULL column without a default
             // here only because the setup-state table is empty.
             d.execute("ALTER TABLE ztl_income ADD COLUMN status TEXT NOT NULL", {});
         },
         "", "Unexpected schema for ztl_income"},
        {"schema file without canonical income date", "0.6.1", true, [](Sqlite&) {},
         replacedEverywhere(schema, ", date INTEGER NOT NULL", ",  date INTEGER NOT NULL"),
         "Missing canonical income date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(directory.path());
        std::filesystem::create_directories(directory.path());
        build(c.version, c.settings);
        std::filesystem::path schemaPath = fixtures::schemaPath();
        if (!c.schemaText.empty()) {
            schemaPath = directory / "schema.sql";
            fixtures::writeText(schemaPath, c.schemaText);
        }
        Sqlite database(file());
        // Enforcement is off only while the case puts its odd state in place, and back on before
        // prepareDatabase sees the ledger.
        database.execute("PRAGMA foreign_keys=OFF", {});
        c.change(database);
        database.execute("PRAGMA foreign_keys=ON", {});
        // Taken after the change, so the altered ledger is the state that must survive the
        // refusal.
        const Json::Value before = fixtures::dump(database);
        EXPECT_EQ(messageOf([&] { prepareDatabase(database, schemaPath); }), c.message);
        EXPECT_EQ(fixtures::dump(database), before);
        // The copy taken before the attempt stays for the operator.
        EXPECT_EQ(preMigrationCopies().size(), 1u);
    }
}

}  // namespace
}  // namespace ztl
