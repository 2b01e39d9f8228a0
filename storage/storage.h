// The storage layer: the ledger's SQLite database behind ztl::Repository, its schema
// checks and migrations, and whole-ledger backup and restore.
//
// Ownership: the application owns the one long-lived repository (openDatabase) for its
// whole life. Preparation, backup and restore open short-lived second connections of their
// own and close them before they return; a restore changes the live file through such a
// connection inside one transaction, so the application's repository stays valid and sees
// the restored contents afterwards. Temporary files live in a private work directory under
// the system's temporary directory, removed on every path.
//
// Threads: nothing here locks. Every function runs under the caller's serialisation (the
// application's request mutex); a repository is used by one thread at a time. Other
// processes are kept out by SQLite's file locks, waited for up to 5 seconds ("busy", 503).
#pragma once

#include "core/config.h"
#include "storage/repository.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace ztl {

// The schema version this program writes and expects, stored in ztl_settings.db_version:
// the last row of the table of versions (storage/schema_versions.cpp).
extern const char* const currentSchemaVersion;

// The version of the SQLite library the program runs on ("3.40.1"), for the about page.
std::string engineVersion();

// Largest database a backup may produce or a restore may accept (64 MiB).
inline constexpr std::size_t backupLimit = 67108864;

// Brings the database to the current schema or refuses with a std::runtime_error whose
// text says why (the server stops with it). Builds the reference from the schema file at
// `schemaPath`, creates a new ledger in an empty file, checks an existing one against the
// reference, and migrates an older one after copying it to
// "<file>.pre-<version>.<12 hex>.backup" beside it. A refused or failed migration leaves
// the database unchanged. `repository` must come from openDatabase (else std::bad_cast).
void prepareDatabase(Repository& repository, const std::filesystem::path& schemaPath);

// True when the instance has been set up: a settings row and a role-1 user with a user
// name and a well-formed stored password.
bool initialized(Repository& repository);

// The bytes of a consistent copy of the whole database, made with SQLite's online backup.
// Error "backup_limit" (413) beyond 64 MiB. `repository` must come from openDatabase.
std::string downloadBackup(Repository& repository);

// Receives the restored live database inside the restore's transaction, before the commit.
using RestoreCallback = std::function<void(Repository&)>;

// Replaces the contents of every table of the database at `config.database` with those of
// `upload`, an uploaded database file, after checking a private copy of it against the
// schema file under `config.share` (migrating an older copy). Everything happens in one
// IMMEDIATE transaction on a connection of its own; `callback` runs inside it, and
// anything it throws rolls the whole restore back. `setup` marks a restore from first-run
// setup, which refuses to overwrite an instance that has meanwhile been set up.
// The application keeps its own repository open across the call and sees the restored
// contents afterwards; it must not hold a transaction on it meanwhile (the restore's
// IMMEDIATE transaction would wait for it and fail with "busy").
// Errors: "backup_limit" (413), "invalid_backup" (422), "constraint" (409), "busy" (503);
// an empty callback raises std::bad_function_call. On any error the live database is
// unchanged.
void restoreBackup(const Config& config, const std::string& upload, bool setup,
                   const RestoreCallback& callback);

// Removes the work folders of backups and restores whose process has ended without
// removing them (killed, or a power cut): every "zentally-*" folder under `temporary`
// (by default the system's temporary directory, where they are made) whose lock file no
// living process holds. Folders of running processes, folders without a lock file and
// everything else are left alone; failures are ignored. Called at start-up.
void removeAbandonedBackupDirectories();
void removeAbandonedBackupDirectories(const std::filesystem::path& temporary);

}  // namespace ztl
