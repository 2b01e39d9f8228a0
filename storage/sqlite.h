// The SQLite implementation of ztl::Repository, for code inside the storage layer only.
//
// Preparation, migration, backup and restore need what the interface hides: a second
// connection of their own, a script of many statements, and SQLite's online backup. They
// reach it through `Sqlite` and `sqlite()`; everything above the storage layer sees only
// ztl::Repository. A `Sqlite` owns its connection and closes it when destroyed; like every
// repository it is used by one thread at a time.
#pragma once

#include "storage/repository.h"

#include <filesystem>
#include <string>

struct sqlite3;

namespace ztl::storage {

class Sqlite final : public Repository {
public:
    // Opens or creates the database file (no URI, default VFS), sets a 5-second busy
    // timeout and turns foreign keys on. Does not create missing directories.
    explicit Sqlite(const std::filesystem::path& path);
    ~Sqlite() override;
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    Json::Value query(const std::string& sql, const std::vector<Json::Value>& params) override;
    std::int64_t execute(const std::string& sql, const std::vector<Json::Value>& params) override;
    void begin() override;
    void commit() override;
    void rollback() override;

    // Runs a text of several statements without parameters (the schema file), through the
    // same error mapping as every other statement.
    void run(const std::string& script);

    // Copies the whole main database into `target`'s main database in one step of SQLite's
    // online backup. Throws std::runtime_error "Cannot initialize SQLite backup" or
    // "Cannot complete SQLite backup".
    void copyTo(Sqlite& target);

    sqlite3* handle() const { return connection_; }

private:
    // Turns a SQLite result code into nothing (OK, ROW, DONE) or the mapped exception.
    void check(int code);

    sqlite3* connection_ = nullptr;
};

// The concrete connection behind a repository; std::bad_cast for any other implementation.
Sqlite& sqlite(Repository& repository);

}  // namespace ztl::storage
