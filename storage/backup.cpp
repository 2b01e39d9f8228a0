// Whole-ledger backup and restore. A download is an online-backup copy of the live
// database; a restore checks an uploaded file on a private copy (signature, size, schema
// objects, integrity, administrator, structure, migration) and only then replaces the live
// contents table by table in one transaction.
#include "core/error.h"
#include "core/file.h"
#include "core/password.h"
#include "core/text.h"
#include "platform/platform.h"
#include "storage/schema.h"
#include "storage/sqlite.h"
#include "storage/storage.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace ztl {

namespace {

using storage::postingTriggers;
using storage::qualified;
using storage::Sqlite;
using storage::tables;

constexpr std::string_view directoryPrefix = "zentally-";

// A work directory owned by one backup or restore call: a new directory under the system's
// temporary directory, readable by its owner only, removed with everything in it on every
// path out of the call. It holds the whole ledger, password hashes included, so one left by
// a killed process must not stay: its lock file, held for the directory's whole life and
// released by the system however the process ends, tells removeAbandonedBackupDirectories
// in a later start which directories no living process uses any more.
class BackupDirectory {
public:
    BackupDirectory() {
        std::error_code error;
        const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
        if (error) throw std::runtime_error("Cannot create backup directory");
        path_ = temporary / (std::string(directoryPrefix) + token());
        // Never open to others, not even for a moment: the copies hold the whole ledger,
        // password hashes included. A name that exists already is refused too.
        if (platform::createPrivateFolder(path_)) {
            path_.clear();
            throw std::runtime_error("Cannot create backup directory");
        }
        try {
            lock_.emplace(
                platform::LiveLock::create(lockFile(path_), "Cannot create backup directory"));
        } catch (const std::exception&) {
            std::filesystem::remove_all(path_, error);
            path_.clear();
            throw std::runtime_error("Cannot create backup directory");
        }
    }
    ~BackupDirectory() {
        // Released first: on Windows a locked file cannot be removed. A start-up clean-up
        // that takes the lock meanwhile only removes the same directory.
        lock_.reset();
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    BackupDirectory(const BackupDirectory&) = delete;
    BackupDirectory& operator=(const BackupDirectory&) = delete;

    // The database copy inside the directory.
    std::filesystem::path ledger() const { return path_ / "ledger.sqlite"; }

    static std::filesystem::path lockFile(const std::filesystem::path& directory) {
        return directory / "lock";
    }

private:
    std::filesystem::path path_;
    std::optional<platform::LiveLock> lock_;
};

Error backupLimitError() { return Error(errors::backupLimit); }
Error invalidBackup() { return Error(errors::invalidBackup); }

std::int64_t databaseBytes(Repository& repository) {
    const Json::Value rows = repository.query(
        "SELECT page_size * page_count AS bytes FROM pragma_page_size, pragma_page_count", {});
    return rows[0]["bytes"].asInt64();
}

// Writes `bytes` to the new file `path`, which only its owner may read.
void writePrivateFile(const std::filesystem::path& path, const std::string& bytes) {
    if (platform::createPrivateFile(path))
        throw std::runtime_error("Cannot write " + path.string());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("Cannot write " + path.string());
}

// Phase 1 of a restore: every check on the private copy. Any failure is "invalid_backup".
void checkIncoming(const std::filesystem::path& incoming, std::size_t uploadSize,
                   const std::filesystem::path& schemaPath) {
    try {
        Sqlite copy(incoming);
        copy.execute("PRAGMA trusted_schema=OFF", {});
        if (databaseBytes(copy) != static_cast<std::int64_t>(uploadSize)) throw invalidBackup();
        const std::string foreignObjects =
            std::string(
                "SELECT 1 FROM sqlite_schema WHERE type='view' OR sql LIKE 'CREATE VIRTUAL "
                "TABLE%' OR (type='trigger' AND name NOT IN ") +
            storage::postingTriggerNames + ") LIMIT 1";
        if (!copy.query(foreignObjects, {}).empty()) throw invalidBackup();
        const Json::Value integrity = copy.query("PRAGMA integrity_check(1)", {});
        if (integrity.empty() || integrity[0]["integrity_check"] != "ok") throw invalidBackup();
        if (!initialized(copy)) throw invalidBackup();
        prepareDatabase(copy, schemaPath);
    } catch (const std::runtime_error&) {
        throw invalidBackup();
    }
}

// The live tables, each after every table its foreign keys refer to (by name among equals;
// a cycle, which the schema does not have, leaves the rest in name order). Emptying them in
// the reverse order and filling them in this one lets SQLite check each reference with a
// key lookup: deleting a parent row scans its child tables for references, and inserting
// one scans them again while violations are outstanding, which on tables of 100,000 rows
// without indexes on the referring columns costs seconds.
std::vector<std::string> parentsFirst(Repository& live) {
    std::vector<std::string> pending;
    for (const Json::Value& table : tables(live)) {
        const std::string name = table["name"].asString();
        qualified(name);  // only plain identifiers reach the SQL text
        pending.push_back(name);
    }
    std::map<std::string, std::set<std::string>> parents;
    for (const std::string& name : pending) {
        for (const Json::Value& key :
             live.query("PRAGMA main.foreign_key_list(" + qualified(name) + ")", {})) {
            const std::string parent = key["table"].asString();
            if (parent != name) parents[name].insert(parent);
        }
    }
    std::vector<std::string> order;
    while (!pending.empty()) {
        auto ready = std::find_if(pending.begin(), pending.end(), [&](const std::string& name) {
            for (const std::string& parent : parents[name]) {
                if (std::find(pending.begin(), pending.end(), parent) != pending.end()) {
                    return false;
                }
            }
            return true;
        });
        if (ready == pending.end()) ready = pending.begin();
        order.push_back(*ready);
        pending.erase(ready);
    }
    return order;
}

// The table's column names joined by ",".
std::string columnList(Repository& live, const std::string& table) {
    std::string names;
    for (const Json::Value& column :
         live.query("PRAGMA main.table_info(" + qualified(table) + ")", {})) {
        const std::string name = column["name"].asString();
        qualified(name);  // only plain identifiers reach the SQL text
        if (!names.empty()) names += ",";
        names += name;
    }
    return names;
}

// Phase 2 of a restore, on a connection of its own with the checked copy attached as
// "incoming": replaces every table's rows and the AUTOINCREMENT counters. The posting
// triggers are dropped during the copy, so it posts nothing and writes no history, and
// foreign keys are checked once at the end.
void replaceContents(Sqlite& live, bool setup, const RestoreCallback& callback) {
    Transaction transaction(live);
    if (setup && initialized(live)) throw Error(errors::constraint);
    live.execute("PRAGMA defer_foreign_keys=ON", {});

    const Json::Value triggers = postingTriggers(live);
    for (const Json::Value& trigger : triggers) {
        live.execute("DROP TRIGGER " + qualified(trigger["name"].asString()), {});
    }
    const std::vector<std::string> order = parentsFirst(live);
    for (auto table = order.rbegin(); table != order.rend(); ++table) {
        live.execute("DELETE FROM main." + *table, {});
    }
    for (const std::string& table : order) {
        const std::string names = columnList(live, table);
        live.execute("INSERT INTO main." + table + "(" + names + ") SELECT " + names +
                         " FROM incoming." + table,
                     {});
    }
    live.execute("DELETE FROM main.sqlite_sequence", {});
    live.execute(
        "INSERT INTO main.sqlite_sequence(name,seq) SELECT name,seq FROM incoming.sqlite_sequence",
        {});
    for (const Json::Value& trigger : triggers) live.execute(trigger["sql"].asString(), {});

    if (!live.query("PRAGMA main.foreign_key_check", {}).empty()) throw invalidBackup();
    callback(live);
    transaction.commit();
}

}  // namespace

std::string downloadBackup(Repository& repository) {
    Sqlite& source = storage::sqlite(repository);
    if (databaseBytes(source) > static_cast<std::int64_t>(backupLimit)) throw backupLimitError();
    BackupDirectory directory;
    {
        Sqlite target(directory.ledger());
        source.copyTo(target);
    }
    if (std::filesystem::file_size(directory.ledger()) > backupLimit) throw backupLimitError();
    return readFile(directory.ledger());
}

void restoreBackup(const Config& config, const std::string& upload, bool setup,
                   const RestoreCallback& callback) {
    if (upload.size() > backupLimit) throw backupLimitError();
    static constexpr std::string_view signature("SQLite format 3\0", 16);
    if (upload.size() < 100 || std::string_view(upload).substr(0, 16) != signature) {
        throw invalidBackup();
    }
    // Header bytes 18 and 19 give the file's write and read format: 1 for a rollback
    // journal, which every backup this program writes has. 2 is a write-ahead-log file,
    // whose newest rows may live in a log file beside it that an upload does not carry:
    // alone it reads as a complete ledger of an older moment.
    if (upload[18] != 1 || upload[19] != 1) throw invalidBackup();

    BackupDirectory directory;
    const std::filesystem::path incoming = directory.ledger();
    writePrivateFile(incoming, upload);
    checkIncoming(incoming, upload.size(), config.share / "db" / "zentally.sql");

    Sqlite live(config.database);
    live.execute("PRAGMA trusted_schema=OFF", {});
    live.execute("ATTACH DATABASE ? AS incoming", {utf8(incoming)});
    replaceContents(live, setup, callback);
}

void removeAbandonedBackupDirectories() {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (!error) removeAbandonedBackupDirectories(temporary);
}

void removeAbandonedBackupDirectories(const std::filesystem::path& temporary) {
    namespace fs = std::filesystem;
    // Compared in the system's own encoding: on Windows another program's file name need
    // not be representable in the code page, and no name may stop a start.
    const fs::path::string_type prefix = fs::path(std::string(directoryPrefix)).native();
    std::error_code error;
    for (fs::directory_iterator entry(temporary, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code ignored;
        if (!entry->path().filename().native().starts_with(prefix) ||
            !fs::is_directory(entry->symlink_status(ignored)))
            continue;
        // Held while removing, so that no other start-up removes it at the same time; the
        // lock file goes last, once released (Windows removes no locked file).
        const fs::path lockFile = BackupDirectory::lockFile(entry->path());
        std::optional<platform::LiveLock> lock = platform::LiveLock::take(lockFile);
        if (!lock) continue;
        for (fs::directory_iterator item(entry->path(), ignored), last; !ignored && item != last;
             item.increment(ignored)) {
            if (item->path() != lockFile) fs::remove_all(item->path(), ignored);
        }
        lock.reset();
        fs::remove_all(entry->path(), ignored);
    }
}

}  // namespace ztl
