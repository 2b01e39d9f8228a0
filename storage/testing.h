// Helpers for the storage tests and the layers above: the schema file of the build tree,
// an installed instance, a full picture of a database's contents, and the outcome of a
// call that may throw ztl::Error. Private temporary directories come from core/testing.h.
#pragma once

#include "core/testing.h"
#include "storage/repository.h"
#include "storage/storage.h"

#include <json/json.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace ztl::fixtures {

// The build tree's schema file.
std::filesystem::path schemaPath();

// Runs `action` and gives the code and status of the ztl::Error it throws, "no error" and 0
// when it throws nothing, or "not ztl::Error: " and the text of another exception with 0.
std::pair<std::string, int> errorOf(const std::function<void()>& action);

// Runs `action` and gives the text of the exception it throws, "no error" when none.
std::string messageOf(const std::function<void()>& action);

// A repository that is not the SQLite one: every query answers no rows, every statement
// does nothing.
struct OtherRepository : Repository {
    Json::Value query(const std::string&, const std::vector<Json::Value>&) override {
        return Json::Value(Json::arrayValue);
    }
    std::int64_t execute(const std::string&, const std::vector<Json::Value>&) override { return 0; }
    void begin() override {}
    void commit() override {}
    void rollback() override {}
};

// A stored password of the current form. It is well formed, which is all the schema checks
// look at, and costs no key derivation.
std::string storedPassword();

// Inserts the settings row (with `version` as db_version) and a usable administrator "admin".
void install(Repository& repository, const std::string& version = currentSchemaVersion);

// Everything a database holds: its schema objects and every row of every table (the
// AUTOINCREMENT counters included), as one JSON value for comparisons.
Json::Value dump(Repository& repository);

// Turns a current ledger into one of `version`, the current one or one of
// storage::olderVersions(), by undoing in turn each migration step that leads from it, and
// drops the lookup indexes, which older versions did not make. The income tables must still
// be empty. std::logic_error for a step it does not know how to undo.
void downgrade(Repository& repository, const std::string& version);

// Writes `text` to `path`, replacing it.
void writeText(const std::filesystem::path& path, const std::string& text);

}  // namespace ztl::fixtures
