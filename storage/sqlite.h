// The SQLite implementation of ztl::Repository, for code inside the storage layer only.
//
// Preparation, migration, backup and restore need what the interface hides: a second
// connection of their own, a script of many statements, and SQLite's online backup. They
// reach it through `Sqlite` and `sqlite()`; everything above the storage layer sees only
// ztl::Repository. A `Sqlite` owns its connection and closes it when destroyed; like every
// repository it is used by one thread at a time.
//
// Besides the connection it keeps the statements it prepared, keyed by their SQL text, so
// that the same statement run again (a listing's page and count, every row of an import)
// skips SQLite's parser, and the answers of the table descriptions, whose pragmas SQLite
// compiles anew each time. A kept statement is reset and its bindings cleared as soon as a
// call is done with it, so it holds no lock and no value between calls. The statements are
// bounded in number, dropped by `run` and `copyTo`, and finalised before the connection
// closes; the descriptions are forgotten as well whenever a CREATE, ALTER or DROP may have
// changed a table, and when the file's schema version says that a connection, this one or
// another, has changed the schema since they were read.
#pragma once

#include "storage/repository.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace ztl::storage {

class Sqlite final : public Repository {
public:
    // Opens or creates the database file (no URI, default VFS), sets a 5-second busy
    // timeout, turns foreign keys on and registers the name collation (ztl::nameCollation,
    // ordered by ztl::compareNames). Does not create missing directories.
    explicit Sqlite(const std::filesystem::path& path);
    ~Sqlite() override;
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    Json::Value query(const std::string& sql, const std::vector<Json::Value>& params) override;
    std::int64_t execute(const std::string& sql, const std::vector<Json::Value>& params) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    std::int64_t dataVersion() override;
    // Kept per table until the schema may have changed (see forgetStatements).
    Json::Value tableColumns(const std::string& table) override;
    Json::Value foreignKeys(const std::string& table) override;
    void eachRow(const std::string& sql, const std::vector<Json::Value>& params,
                 const std::function<void(const RowView&)>& visit) override;

    // Runs a text of several statements without parameters (the schema file), through the
    // same error mapping as every other statement.
    void run(const std::string& script);

    // Copies the whole main database into `target`'s main database in one step of SQLite's
    // online backup. Throws std::runtime_error "Cannot initialize SQLite backup" or
    // "Cannot complete SQLite backup".
    void copyTo(Sqlite& target);

    sqlite3* handle() const { return connection_; }

    // Finalises every kept statement not in use right now (one in use is finalised when
    // its call ends) and forgets the table descriptions. For callers that change the schema
    // behind the connection's back.
    void forgetStatements();

    // How many statements are kept; for tests.
    std::size_t keptStatements() const { return statements_.size(); }

    // The most statements kept at once; the least recently used one makes room.
    static constexpr std::size_t statementLimit = 64;

private:
    class Lease;

    struct Kept {
        sqlite3_stmt* statement = nullptr;
        std::uint64_t lastUse = 0;
        bool inUse = false;
        bool stale = false;  // forgotten while in use: finalised when given back
    };

    // Turns a SQLite result code into nothing (OK, ROW, DONE) or the mapped exception.
    void check(int code);
    // Finalises the least recently used kept statement that is not in use.
    void evictOne();
    Json::Value describe(std::map<std::string, Json::Value>& memo, const std::string& table,
                         const std::string& sql);
    void forgetDescriptions();
    // The first column of the first row of a statement without parameters, as an integer.
    std::int64_t single(const std::string& sql);

    sqlite3* connection_ = nullptr;
    std::unordered_map<std::string, Kept> statements_;
    std::uint64_t uses_ = 0;
    std::map<std::string, Json::Value> describedColumns_;
    std::map<std::string, Json::Value> describedKeys_;
    std::int64_t describedSchema_ = 0;  // the schema version the descriptions were read at
};

// The concrete connection behind a repository; std::bad_cast for any other implementation.
Sqlite& sqlite(Repository& repository);

}  // namespace ztl::storage
