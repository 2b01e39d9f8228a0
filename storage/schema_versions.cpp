// Every schema version of the ledger, oldest first: the version text, the step that brings a
// ledger of the version before to it, and the tables it added. This table is the one place
// that names a version; everything else reads it from here (currentSchemaVersion is its last
// row).
//
// Adding the next version:
// 1. Write its SQL into share/zentally/db/zentally.sql. The tables of released versions stay
//    as they are.
// 2. Append its row below: the version text, its step, the tables it adds. A version that
//    only adds tables needs no step: migrating creates them from the schema file in their
//    current form. Otherwise write the step in migration.cpp, declared in migration.h.
// 3. If the step does more than create tables, teach fixtures::downgrade (storage/testing.cpp)
//    to undo it, so that the tests can build a ledger of the version before. A ledger in
//    setup state has no version text and is told by its structure: a version that adds no
//    table also needs its mark in structuralVersion (prepare.cpp).
// schema_versions_test.cpp then checks, for every row, that a ledger of the version before
// migrated by the row's step has exactly the tables, columns, keys, indexes and triggers of a
// new ledger of the row's version, and that the rows name exactly the schema file's tables.
#include "storage/schema_versions.h"

#include "storage/migration.h"
#include "storage/schema.h"
#include "storage/storage.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace ztl {

namespace {

using storage::SchemaVersion;

// Version, step (none: creating its tables is all), the tables it added, and where the step
// starts when not from the row above.
constexpr SchemaVersion versions[] = {
    // The oldest ledger that can be migrated, with every table it had.
    {"0.5",
     nullptr,
     {"ztl_accounts_current", "ztl_accounts_savings", "ztl_accounts_credit", "ztl_expenses",
      "ztl_expenses_planned", "ztl_expenses_recurring", "ztl_expenses_categories", "ztl_debts",
      "ztl_taxes", "ztl_banks", "ztl_countries", "ztl_currencies", "ztl_users", "ztl_user_roles",
      "ztl_settings", "ztl_plugins"}},
    // The balance history of both account kinds.
    {"0.6.1", nullptr, {"ztl_account_history_current", "ztl_account_history_savings"}},
    // A ledger of 0.6 had the histories already, but a current-history row could lose its
    // account; its history is rebuilt. No ledger is migrated to 0.6: one of 0.5 goes
    // straight to 0.6.1 above.
    {"0.6.1", storage::rebuildCurrentHistory, {}, "0.6"},
    // Income received and planned, without their date; income with a status.
    {"0.7", storage::addIncome, {"ztl_income", "ztl_income_planned"}},
    // The income's date.
    {"0.7.1", storage::addIncomeDate, {}},
    // The balance posting triggers.
    {"0.7.2", storage::addPostingTriggers, {}},
    // No income status any more.
    {"0.7.3", storage::dropIncomeStatus, {}},
    // Account shares, one table per account kind.
    {"0.8",
     nullptr,
     {"ztl_account_shares_current", "ztl_account_shares_savings", "ztl_account_shares_credit"}},
    // Recurring income and transfers.
    {"0.9", nullptr, {"ztl_income_recurring", "ztl_transfers"}},
    // Each user's own language and theme.
    {"0.10", nullptr, {"ztl_user_preferences"}},
    // Monthly budgets.
    {"0.11", nullptr, {"ztl_budgets"}},
    // The import's rules that choose an expense's category by its payee.
    {"0.12", nullptr, {"ztl_import_rules"}},
    // The history of every change, which also holds the trash.
    {"0.13", nullptr, {"ztl_changes"}},
    // The access tokens of the users' scripts.
    {"0.14", nullptr, {"ztl_access_tokens", "ztl_access_token_accounts"}},
};

}  // namespace

constinit const char* const currentSchemaVersion = std::end(versions)[-1].version;

namespace storage {

std::span<const SchemaVersion> schemaVersions() { return versions; }

const char* startingVersion(std::size_t row) {
    if (row == 0 || row >= std::size(versions)) throw std::logic_error("No step at this row");
    return versions[row].from ? versions[row].from : versions[row - 1].version;
}

std::vector<const SchemaVersion*> stepsFrom(const std::string& version) {
    // Each step applies when the ledger is at the version it starts from and moves it on, so
    // one walk through the rows takes a ledger of any older version along its whole chain.
    std::vector<const SchemaVersion*> steps;
    std::string at = version;
    for (std::size_t row = 1; row < std::size(versions); ++row) {
        if (at != startingVersion(row)) continue;
        steps.push_back(&versions[row]);
        at = versions[row].version;
    }
    if (at != currentSchemaVersion) throw std::runtime_error("Unsupported SQLite schema version");
    return steps;
}

std::vector<std::string> olderVersions() {
    std::vector<std::string> older;
    for (std::size_t row = 1; row < std::size(versions); ++row) {
        const std::string version = startingVersion(row);
        if (std::find(older.begin(), older.end(), version) == older.end()) {
            older.push_back(version);
        }
    }
    return older;
}

bool migratable(const std::string& version) {
    const std::vector<std::string> older = olderVersions();
    return std::find(older.begin(), older.end(), version) != older.end();
}

const char* versionReachedBy(MigrationStep step) {
    for (const SchemaVersion& row : versions)
        if (row.step && row.step == step) return row.version;
    throw std::logic_error("No schema version has this step");
}

std::vector<std::string> currentTables() {
    std::vector<std::string> tables;
    for (const SchemaVersion& row : versions)
        tables.insert(tables.end(), row.tables.begin(), row.tables.end());
    return tables;
}

std::vector<std::string> tablesAddedAfter(const std::string& version) {
    std::vector<std::string> tables;
    for (const SchemaVersion* step : stepsFrom(version))
        tables.insert(tables.end(), step->tables.begin(), step->tables.end());
    return tables;
}

std::string versionByTables(Repository& ledger, const std::string& version) {
    std::string reached = version;
    for (const SchemaVersion* step : stepsFrom(version)) {
        // A half-made version counts by its first table; the structural check finds the rest.
        if (step->tables.size() == 0 || columns(ledger, *step->tables.begin()).empty()) break;
        reached = step->version;
    }
    return reached;
}

}  // namespace storage

}  // namespace ztl
