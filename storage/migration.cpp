#include "storage/migration.h"

#include "storage/schema.h"
#include "storage/schema_versions.h"
#include "storage/storage.h"

#include <stdexcept>

namespace ztl::storage {

namespace {

// The reference's creating SQL text of a table or trigger.
std::string definition(Repository& reference, const std::string& name) {
    const Json::Value rows = reference.query("SELECT sql FROM sqlite_schema WHERE name=?", {name});
    if (rows.empty() || !rows[0]["sql"].isString()) {
        throw std::runtime_error("Missing " + name + " in schema");
    }
    return rows[0]["sql"].asString();
}

// Creates a table or trigger in its current form.
void recreate(Repository& database, Repository& reference, const std::string& name) {
    database.execute(definition(reference, name), {});
}

}  // namespace

// Rows keep their ids; the AUTOINCREMENT counter continues after the higher of the old and
// new counters.
void rebuildCurrentHistory(Repository& database, Repository& reference) {
    if (!database
             .query("SELECT id FROM ztl_account_history_current WHERE id_account IS NULL LIMIT 1",
                    {})
             .empty()) {
        throw std::runtime_error("Migration blocked: reconcile NULL current-history account links");
    }
    database.execute("ALTER TABLE ztl_account_history_current RENAME TO legacy_history", {});
    recreate(database, reference, "ztl_account_history_current");
    database.execute(
        "INSERT INTO ztl_account_history_current (id,id_account,date,amount) "
        "SELECT id,id_account,date,amount FROM legacy_history",
        {});
    database.execute(
        "UPDATE sqlite_sequence SET seq=max(seq,coalesce((SELECT seq FROM sqlite_sequence WHERE "
        "name='legacy_history'),0)) WHERE name='ztl_account_history_current'",
        {});
    database.execute(
        "INSERT INTO sqlite_sequence(name,seq) SELECT 'ztl_account_history_current',seq FROM "
        "sqlite_sequence WHERE name='legacy_history' AND NOT EXISTS (SELECT 1 FROM "
        "sqlite_sequence WHERE name='ztl_account_history_current')",
        {});
    database.execute("DROP TABLE legacy_history", {});
}

// The definitions are the current ones edited back to that form.
void addIncome(Repository& database, Repository& reference) {
    static const std::string date = ", date INTEGER NOT NULL";
    static const std::string description = ", description TEXT";
    for (const char* table : {"ztl_income", "ztl_income_planned"}) {
        std::string sql = definition(reference, table);
        const std::size_t at = sql.find(date);
        if (at == std::string::npos) throw std::runtime_error("Missing canonical income date");
        sql.erase(at, date.size());
        if (std::string(table) == "ztl_income") {
            const std::size_t before = sql.find(description);
            if (before == std::string::npos) {
                throw std::runtime_error("Missing canonical income description");
            }
            sql.insert(before, ", status INTEGER NOT NULL");
        }
        database.execute(sql, {});
    }
}

// Existing income would need a date that nobody knows, so only empty tables are migrated.
void addIncomeDate(Repository& database, Repository&) {
    for (const char* table : {"ztl_income", "ztl_income_planned"}) {
        if (hasColumn(database, table, "date")) {
            throw std::runtime_error("Unexpected v0.7 income schema");
        }
        if (!database.query(std::string("SELECT id FROM ") + table + " LIMIT 1", {}).empty()) {
            throw std::runtime_error(
                "Migration blocked: populated v0.7 income requires reviewed timestamp backfill");
        }
        database.execute(std::string("ALTER TABLE ") + table + " ADD COLUMN date INTEGER NOT NULL",
                         {});
    }
}

void addPostingTriggers(Repository& database, Repository& reference) {
    for (const Json::Value& trigger : postingTriggers(reference)) {
        database.execute(trigger["sql"].asString(), {});
    }
}

// A ledger whose balances were posted by other rules is not silently carried on.
void dropIncomeStatus(Repository& database, Repository& reference) {
    if (postingTriggers(reference) != postingTriggers(database)) {
        throw std::runtime_error("Unexpected SQLite balance posting rules");
    }
    database.execute("ALTER TABLE ztl_income DROP COLUMN status", {});
}

void runStep(Repository& database, Repository& reference, const SchemaVersion& row) {
    if (row.step) {
        row.step(database, reference);
    } else {
        for (const char* table : row.tables) recreate(database, reference, table);
    }
}

void upgrade(Repository& database, Repository& reference, const std::string& version) {
    for (const SchemaVersion* row : stepsFrom(version)) runStep(database, reference, *row);
}

}  // namespace ztl::storage
