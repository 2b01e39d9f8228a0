// The table of schema versions against the schema file: every step brings a ledger of the
// version before to exactly the shape of a new ledger of its own version, and the rows name
// every table of the schema file, each once, at the version that added it.
#include "storage/schema_versions.h"

#include "core/file.h"
#include "storage/migration.h"
#include "storage/schema.h"
#include "storage/sqlite.h"
#include "storage/storage.h"
#include "storage/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace ztl {
namespace {

using storage::Sqlite;

// A ledger of `version`: a new one, with the migration steps from `version` undone.
std::unique_ptr<Sqlite> ledgerAt(const std::string& version) {
    auto database = std::make_unique<Sqlite>(":memory:");
    prepareDatabase(*database, fixtures::schemaPath());
    fixtures::downgrade(*database, version);
    return database;
}

// Everything of a ledger's structure that a version may change, keyed by name so that the
// order of creation does not count: each table's columns (as the structural check compares
// them), foreign keys and indexes with their columns, and each trigger's table and text.
Json::Value shape(Repository& database) {
    Json::Value result(Json::objectValue);
    for (const Json::Value& table : storage::tables(database)) {
        const std::string name = table["name"].asString();
        const std::string quoted = storage::qualified(name);
        Json::Value& described = result["tables"][name];
        described["columns"] = storage::columns(database, name);
        described["keys"] = database.query("PRAGMA foreign_key_list(" + quoted + ")", {});
        described["indexes"] = Json::Value(Json::objectValue);
        for (Json::Value index : database.query("PRAGMA index_list(" + quoted + ")", {})) {
            const std::string indexName = index["name"].asString();
            index.removeMember("seq");
            index["columns"] =
                database.query("PRAGMA index_xinfo(" + storage::qualified(indexName) + ")", {});
            described["indexes"][indexName] = index;
        }
    }
    result["triggers"] = Json::Value(Json::objectValue);
    for (const Json::Value& trigger : database.query(
             "SELECT name,tbl_name,sql FROM sqlite_schema WHERE type='trigger' ORDER BY name", {}))
        result["triggers"][trigger["name"].asString()] = trigger;
    return result;
}

std::set<std::string> tableNames(Repository& database) {
    std::set<std::string> names;
    for (const Json::Value& table : storage::tables(database))
        names.insert(table["name"].asString());
    return names;
}

// A step that leaves out a table, a column, a key, an index or a trigger of its version, or
// adds one too many, shows here; so does a version whose change the tests cannot undo.
TEST(SchemaVersionsTest, EveryStepBringsTheVersionBeforeToANewLedgerOfItsVersion) {
    Sqlite reference(":memory:");
    reference.run(readFile(fixtures::schemaPath()));
    const auto versions = storage::schemaVersions();
    ASSERT_GT(versions.size(), 1u);
    for (std::size_t row = 1; row < versions.size(); ++row) {
        const std::string from = storage::startingVersion(row);
        SCOPED_TRACE(from + " to " + versions[row].version);
        const Json::Value expected = shape(*ledgerAt(versions[row].version));
        const std::unique_ptr<Sqlite> migrated = ledgerAt(from);
        // Each version changes something, which the tests can undo.
        EXPECT_NE(shape(*migrated), expected);
        storage::runStep(*migrated, reference, versions[row]);
        const Json::Value actual = shape(*migrated);
        EXPECT_EQ(actual["triggers"], expected["triggers"]);
        EXPECT_EQ(actual["tables"].getMemberNames(), expected["tables"].getMemberNames());
        for (const std::string& table : expected["tables"].getMemberNames()) {
            EXPECT_EQ(actual["tables"][table], expected["tables"][table]) << table;
        }
    }
}

// The whole chain from every older version, as a migration runs it, ends in the shape of a
// new ledger: the two ways into the same version meet.
TEST(SchemaVersionsTest, EveryOlderVersionEndsInTheShapeOfANewLedger) {
    Sqlite reference(":memory:");
    reference.run(readFile(fixtures::schemaPath()));
    const Json::Value expected = shape(*ledgerAt(currentSchemaVersion));
    for (const std::string& version : storage::olderVersions()) {
        SCOPED_TRACE(version);
        const std::unique_ptr<Sqlite> migrated = ledgerAt(version);
        storage::upgrade(*migrated, reference, version);
        EXPECT_EQ(shape(*migrated), expected);
    }
}

// A table of the schema file that no row names, or a row's table that the schema file lacks,
// would pass the structural check's count by chance at best; and a row names exactly the
// tables its version added, keeping every one of the version before.
TEST(SchemaVersionsTest, TheRowsNameEveryTableOnceAtTheVersionThatAddedIt) {
    Sqlite reference(":memory:");
    reference.run(readFile(fixtures::schemaPath()));
    const std::vector<std::string> listed = storage::currentTables();
    EXPECT_EQ(std::multiset<std::string>(listed.begin(), listed.end()).size(),
              std::set<std::string>(listed.begin(), listed.end()).size());
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), tableNames(reference));

    const auto versions = storage::schemaVersions();
    const auto& oldest = versions[0];
    EXPECT_EQ(tableNames(*ledgerAt(oldest.version)),
              std::set<std::string>(oldest.tables.begin(), oldest.tables.end()));
    for (std::size_t row = 1; row < versions.size(); ++row) {
        const std::string from = storage::startingVersion(row);
        SCOPED_TRACE(from + " to " + versions[row].version);
        const std::set<std::string> before = tableNames(*ledgerAt(from));
        const std::set<std::string> after = tableNames(*ledgerAt(versions[row].version));
        std::set<std::string> added;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                            std::inserter(added, added.end()));
        EXPECT_EQ(added,
                  std::set<std::string>(versions[row].tables.begin(), versions[row].tables.end()));
        EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()));
    }
}

// The one version reached two ways, checked by hand: a ledger of 0.5, which had no balance
// history, gains both histories on its way to 0.6.1; one of 0.6 has its current history
// rebuilt. From there both walk the same steps.
TEST(SchemaVersionsTest, TheLedgersOfBeforeTheHistoriesMeetAtTheVersionThatFixedThem) {
    const std::vector<const storage::SchemaVersion*> fromNoHistory = storage::stepsFrom("0.5");
    const std::vector<const storage::SchemaVersion*> fromLooseHistory = storage::stepsFrom("0.6");
    ASSERT_FALSE(fromNoHistory.empty());
    ASSERT_EQ(fromNoHistory.size(), fromLooseHistory.size());
    EXPECT_EQ(std::string(fromNoHistory[0]->version), "0.6.1");
    EXPECT_EQ(fromNoHistory[0]->step, nullptr);
    EXPECT_EQ(
        std::vector<std::string>(fromNoHistory[0]->tables.begin(), fromNoHistory[0]->tables.end()),
        (std::vector<std::string>{"ztl_account_history_current", "ztl_account_history_savings"}));
    EXPECT_EQ(std::string(fromLooseHistory[0]->version), "0.6.1");
    EXPECT_EQ(fromLooseHistory[0]->step, storage::rebuildCurrentHistory);
    EXPECT_EQ(fromLooseHistory[0]->tables.size(), 0u);
    for (std::size_t step = 1; step < fromNoHistory.size(); ++step)
        EXPECT_EQ(fromNoHistory[step], fromLooseHistory[step]);
}

TEST(SchemaVersionsTest, OnlyOlderVersionsOfTheTableCanBeMigrated) {
    const std::string newer = std::string(currentSchemaVersion) + ".1";
    for (const std::string& version : {std::string("0.4"), std::string(), newer}) {
        SCOPED_TRACE(version);
        EXPECT_FALSE(storage::migratable(version));
        EXPECT_EQ(fixtures::messageOf([&] { storage::stepsFrom(version); }),
                  "Unsupported SQLite schema version");
    }
    EXPECT_FALSE(storage::migratable(currentSchemaVersion));
    EXPECT_TRUE(storage::stepsFrom(currentSchemaVersion).empty());
    for (const std::string& version : storage::olderVersions()) {
        EXPECT_TRUE(storage::migratable(version)) << version;
        EXPECT_FALSE(storage::stepsFrom(version).empty()) << version;
    }
}

}  // namespace
}  // namespace ztl
