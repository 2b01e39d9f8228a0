// Schema migrations: brings a database of an older schema version to the current one.
// Internal to the storage layer; prepareDatabase calls it inside its transaction. Which
// versions exist and which step reaches each is the table of schema_versions.cpp; the steps
// that take more than creating a version's new tables are here.
#pragma once

#include "storage/repository.h"
#include "storage/schema_versions.h"

#include <string>

namespace ztl::storage {

// Walks `database` from `version`, one of olderVersions(), step by step (runStep) to the
// current version. Tables and triggers in their current form come from `reference`, the database
// built from the schema file, never from SQL of this code. Refuses with std::runtime_error where
// existing data needs a person's judgement ("Migration blocked: ..."), and with "Unsupported
// SQLite schema version" for a version no step starts from; the caller then rolls back and
// the database is unchanged.
void upgrade(Repository& database, Repository& reference, const std::string& version);

// The step of `row` alone: its own, or for a row without one, its tables created in their
// current form from `reference`.
void runStep(Repository& database, Repository& reference, const SchemaVersion& row);

// The steps, each a MigrationStep of schema_versions.h.

// Rebuilds the current-account history, whose rows could lose their account, with its rows
// and ids; refuses while a row has none.
void rebuildCurrentHistory(Repository& database, Repository& reference);

// Creates the income tables as they first were: without their date, and income with a
// status column.
void addIncome(Repository& database, Repository& reference);

// Adds the date to the empty income tables; refuses while they hold income.
void addIncomeDate(Repository& database, Repository& reference);

// Creates the balance posting triggers.
void addPostingTriggers(Repository& database, Repository& reference);

// Drops the income status, once the posting triggers are exactly the current ones.
void dropIncomeStatus(Repository& database, Repository& reference);

}  // namespace ztl::storage
