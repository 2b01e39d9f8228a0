// The schema versions of the ledger, oldest first: each with the step that brings a ledger of
// the version before it to this one and the tables it added. Preparation, migration, restore
// and the structural checks all read them from here. The table itself, and how to add the
// next version, is in schema_versions.cpp. Internal to the storage layer; constant data, safe
// from any thread.
#pragma once

#include "storage/repository.h"

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace ztl::storage {

// Brings a ledger of the version before to the row's version, inside the caller's
// transaction. `reference` is the database built from the schema file: tables and triggers in
// their current form come from it, never from SQL of the step. Refuses with
// std::runtime_error where existing data needs a person's judgement.
using MigrationStep = void (*)(Repository& database, Repository& reference);

struct SchemaVersion {
    // The text stored in ztl_settings.db_version.
    const char* version;
    // What brings a ledger of `from` to this version. None when creating the tables below in
    // their current form is all it takes.
    MigrationStep step;
    // The tables a ledger of this version has that one of `from` has not, in the order they
    // are created. For the oldest version: every table it had.
    std::initializer_list<const char*> tables;
    // The version the step starts from; none: the version of the row before.
    const char* from = nullptr;
};

// Every row, oldest first. The first is the oldest version a ledger can be migrated from
// (nothing reaches it); the last is the current one, currentSchemaVersion.
std::span<const SchemaVersion> schemaVersions();

// The version the step of row `row` (1 or more) starts from.
const char* startingVersion(std::size_t row);

// The rows whose steps a migration from `version` runs, in order: empty for the current
// version, std::runtime_error "Unsupported SQLite schema version" for any version from which
// no chain of steps leads to the current one.
std::vector<const SchemaVersion*> stepsFrom(const std::string& version);

// The versions a ledger can be migrated from, as their rows name them.
std::vector<std::string> olderVersions();

// True for every version of olderVersions.
bool migratable(const std::string& version);

// The version that the row with `step` reaches; std::logic_error if no row has it.
const char* versionReachedBy(MigrationStep step);

// The tables of the current version, in the order of the rows.
std::vector<std::string> currentTables();

// The tables a migration from `version` adds: those of stepsFrom(version).
std::vector<std::string> tablesAddedAfter(const std::string& version);

// The version a ledger of `version` or a later one has reached, told by its tables alone:
// walking the steps from `version`, each whose first table exists, up to the first whose
// first table is missing or that adds none. For a ledger in setup state, which has no version
// text to say it.
std::string versionByTables(Repository& ledger, const std::string& version);

}  // namespace ztl::storage
