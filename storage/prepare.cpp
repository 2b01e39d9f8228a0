// Database preparation: creating a new ledger from the schema file, recognising the version
// of an existing one, handing older ones to the migration, and the structural checks that
// refuse any database whose shape differs from the schema file's.
#include "core/file.h"
#include "core/password.h"
#include "core/role.h"
#include "core/user_name.h"
#include "storage/indexes.h"
#include "storage/migration.h"
#include "storage/schema.h"
#include "storage/schema_versions.h"
#include "storage/sqlite.h"
#include "storage/storage.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace ztl {

namespace {

using storage::columns;
using storage::hasColumn;
using storage::postingTriggers;
using storage::qualified;
using storage::tables;

// Administrators whose stored password has one of the two shapes a sign-in can check; the
// user-name rule is applied to their names afterwards (`initialized`).
constexpr const char* administratorQuery =
    "SELECT username FROM ztl_users WHERE id_role=? AND typeof(username)='text' AND "
    "typeof(password)='text' AND ((length(password)=64 AND password NOT GLOB '*[^0-9a-f]*') OR "
    "(length(password)=143 AND substr(password,1,14)='pbkdf2-sha256$' AND "
    "substr(password,79,1)='$' AND substr(password,80) NOT GLOB '*[^0-9a-f]*'))";

// LIMIT 2 is enough to tell no row, one row and more than one apart.
constexpr const char* settingsQuery = "SELECT db_version FROM ztl_settings LIMIT 2";

// The version whose income tables came without dates, income with a status: the shape a
// ledger in setup state without dated income is checked against.
const char* undatedIncomeVersion() { return storage::versionReachedBy(storage::addIncome); }

// Compares `actual` with `reference`: the same tables (as many as the current version has)
// with the same columns and foreign keys, the unique currency index, and no foreign-key
// violation. With `legacyIncome` the tables are expected in the shape of
// undatedIncomeVersion: none of the later tables, and the income tables without date, income
// with a status column shaped like its name column, but INTEGER.
void validate(Repository& actual, Repository& reference, bool legacyIncome) {
    const Json::Value actualTables = tables(actual);
    Json::Value referenceTables = tables(reference);
    if (referenceTables.size() != storage::currentTables().size()) {
        throw std::runtime_error("Unexpected SQLite table inventory");
    }
    if (legacyIncome) {
        const std::vector<std::string> later = storage::tablesAddedAfter(undatedIncomeVersion());
        Json::Value kept(Json::arrayValue);
        for (const Json::Value& table : referenceTables) {
            if (std::find(later.begin(), later.end(), table["name"].asString()) == later.end()) {
                kept.append(table);
            }
        }
        referenceTables = kept;
    }
    if (actualTables.size() != referenceTables.size()) {
        throw std::runtime_error("Unexpected SQLite table inventory");
    }
    for (const Json::Value& table : referenceTables) {
        const std::string name = table["name"].asString();
        Json::Value expected = columns(reference, name);
        if (legacyIncome && (name == "ztl_income" || name == "ztl_income_planned")) {
            expected.removeMember("date");
            if (name == "ztl_income") {
                Json::Value status = expected["name"];
                status["name"] = "status";
                status["type"] = "INTEGER";
                expected["status"] = status;
            }
        }
        if (columns(actual, name) != expected) {
            throw std::runtime_error("Unexpected schema for " + name);
        }
        const std::string keys = "PRAGMA foreign_key_list(" + qualified(name) + ")";
        if (actual.query(keys, {}) != reference.query(keys, {})) {
            throw std::runtime_error("Unexpected schema for " + name);
        }
    }
    bool indexAccepted = false;
    for (const Json::Value& index : actual.query("PRAGMA index_list(ztl_currencies)", {})) {
        if (index["name"] != "ux_ztl_currencies_iso" || index["unique"] != 1) continue;
        const std::string info = "PRAGMA index_info(ux_ztl_currencies_iso)";
        if (actual.query(info, {}) == reference.query(info, {})) indexAccepted = true;
    }
    if (indexAccepted && actual.query("PRAGMA foreign_key_check", {}).empty()) return;
    throw std::runtime_error("SQLite index or foreign-key integrity check failed");
}

// The comparison covers the trigger text: even one more space inside a body makes the ledger
// unacceptable.
void checkPostingTriggers(Repository& repository, const Json::Value& expected) {
    if (postingTriggers(repository) != expected) {
        throw std::runtime_error("Unexpected SQLite balance posting rules");
    }
}

bool hasUsers(Repository& repository) {
    return !repository.query("SELECT id FROM ztl_users LIMIT 1", {}).empty();
}

// The version from which income has had no status: from it on, each version added tables.
const char* statuslessIncomeVersion() {
    return storage::versionReachedBy(storage::dropIncomeStatus);
}

// The version of a ledger in setup state, which has no settings row to say it: its
// structure tells. Income without dates came first, then dated income with a status, at
// first without the posting triggers; from the version that dropped the status on, each
// version is known by its tables.
std::string structuralVersion(Repository& database, bool legacyNoDate) {
    if (legacyNoDate) return undatedIncomeVersion();
    if (hasColumn(database, "ztl_income", "status")) {
        return storage::versionReachedBy(postingTriggers(database).empty()
                                             ? storage::addIncomeDate
                                             : storage::addPostingTriggers);
    }
    return storage::versionByTables(database, statuslessIncomeVersion());
}

// Fills an empty database with the reference's tables, the unique index, the seed rows of
// the three reference tables and the posting triggers. Nothing else of the schema file
// (other indexes, other rows) reaches the new database.
void create(Repository& repository, Repository& reference, const Json::Value& triggers) {
    for (const Json::Value& table : tables(reference)) {
        repository.execute(table["sql"].asString(), {});
    }
    repository.execute("CREATE UNIQUE INDEX ux_ztl_currencies_iso ON ztl_currencies(iso)", {});
    // The ids are copied rather than assigned anew because other rows refer to them;
    // administratorQuery, for example, depends on role id 1.
    for (const Json::Value& row : reference.query("SELECT * FROM ztl_countries", {})) {
        repository.execute("INSERT INTO ztl_countries(id,name,iso) VALUES(?,?,?)",
                           {row["id"], row["name"], row["iso"]});
    }
    for (const Json::Value& row : reference.query("SELECT * FROM ztl_currencies", {})) {
        repository.execute("INSERT INTO ztl_currencies(id,name,description,iso) VALUES(?,?,?,?)",
                           {row["id"], row["name"], row["description"], row["iso"]});
    }
    for (const Json::Value& row : reference.query("SELECT * FROM ztl_user_roles", {})) {
        repository.execute("INSERT INTO ztl_user_roles(id,name,description) VALUES(?,?,?)",
                           {row["id"], row["name"], row["description"]});
    }
    // Triggers come last because SQLite refuses one whose table does not exist yet.
    for (const Json::Value& trigger : triggers) {
        repository.execute(trigger["sql"].asString(), {});
    }
}

// Writes the whole database to "<file>.pre-<version>.<12 hex>.backup" beside it.
void backupBeforeMigration(storage::Sqlite& database, const std::string& version) {
    // The first row of database_list is the main database.
    const Json::Value files = database.query("PRAGMA database_list", {});
    const std::string file = files.empty() ? std::string() : files[0]["file"].asString();
    const std::string path = file + ".pre-" + version + "." + token().substr(0, 12) + ".backup";
    // SQLite reports the file name in UTF-8. Going through u8string keeps it so, where a plain
    // string would be read in the platform's narrow encoding.
    storage::Sqlite backup(std::filesystem::path(std::u8string(path.begin(), path.end())));
    database.copyTo(backup);
}

// The final checks every prepared database passes, inside the transaction.
void checkPrepared(Repository& repository, Repository& reference, const Json::Value& triggers,
                   bool settings) {
    // The shape is checked first because the later queries rely on the tables and columns being
    // there.
    validate(repository, reference, false);
    checkPostingTriggers(repository, triggers);
    // A ledger without a settings row is still in setup and may lack an administrator, so the
    // caller passes false for it.
    if (settings && !initialized(repository)) {
        throw std::runtime_error("Instance has settings but no usable administrator");
    }
}

}  // namespace

bool initialized(Repository& repository) {
    if (repository.query("SELECT id FROM ztl_settings LIMIT 1", {}).empty()) return false;
    // An administrator counts only when he can sign in, so his name must keep the rule that
    // sign-in reads names by.
    for (const Json::Value& row : repository.query(
             administratorQuery, {static_cast<Json::Int64>(Role::administratorNumber)}))
        if (usableUserName(row["username"].asString())) return true;
    return false;
}

void prepareDatabase(Repository& repository, const std::filesystem::path& schemaPath) {
    storage::Sqlite& database = storage::sqlite(repository);

    storage::Sqlite reference(":memory:");
    reference.run(readFile(schemaPath));
    const Json::Value referenceTriggers = postingTriggers(reference);
    if (referenceTriggers.size() != 4) {
        throw std::runtime_error("Missing balance posting rules in schema");
    }

    if (tables(database).empty()) {
        Transaction transaction(database);
        // Another process may have created the ledger while we waited for the lock.
        if (tables(database).empty()) {
            create(database, reference, referenceTriggers);
            validate(database, reference, false);
        }
        transaction.commit();
    }

    const Json::Value settings = database.query(settingsQuery, {});
    if (settings.size() > 1) throw std::runtime_error("Expected a singleton settings row");
    const bool noSettings = settings.empty();
    bool legacyNoDate = false;
    if (noSettings) {
        if (hasUsers(database)) {
            throw std::runtime_error("Existing users found without instance settings");
        }
        legacyNoDate = !hasColumn(database, "ztl_income", "date") &&
                       !hasColumn(database, "ztl_income_planned", "date");
    }

    const std::string version = noSettings ? structuralVersion(database, legacyNoDate)
                                           : settings[0]["db_version"].asString();

    if (version == currentSchemaVersion) {
        checkPrepared(database, reference, referenceTriggers, !noSettings);
        Transaction transaction(database);
        storage::addLookupIndexes(database);
        transaction.commit();
        return;
    }
    if (!storage::migratable(version))
        throw std::runtime_error("Unsupported SQLite schema version");

    backupBeforeMigration(database, version);

    Transaction transaction(database);
    const Json::Value settingsNow = database.query(settingsQuery, {});
    const bool alreadyCurrent =
        (settingsNow.size() == 1 && settingsNow[0]["db_version"] == currentSchemaVersion) ||
        (noSettings && settingsNow.empty() && !hasColumn(database, "ztl_income", "status") &&
         storage::versionByTables(database, statuslessIncomeVersion()) == currentSchemaVersion);
    if (!alreadyCurrent) {
        if (settingsNow != settings) {
            throw std::runtime_error("Database version changed during migration");
        }
        if (legacyNoDate) {
            if (hasUsers(database)) {
                throw std::runtime_error("Existing users found without instance settings");
            }
            validate(database, reference, true);
        } else if (!noSettings && !initialized(database)) {
            throw std::runtime_error("Existing installation lacks a usable administrator");
        }
        storage::upgrade(database, reference, version);
        checkPrepared(database, reference, referenceTriggers, !noSettings);
        database.execute("UPDATE ztl_settings SET db_version=?", {currentSchemaVersion});
    } else {
        checkPrepared(database, reference, referenceTriggers, !settingsNow.empty());
    }
    storage::addLookupIndexes(database);
    transaction.commit();
}

}  // namespace ztl
