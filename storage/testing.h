// Helpers for the storage tests: the schema file of the build tree, private temporary
// directories, an installed instance and a full picture of a database's contents.
#pragma once

#include "storage/repository.h"

#include <json/json.h>

#include <filesystem>
#include <string>

namespace ztl::fixtures {

// $ZENTALLY_BUILD/share/zentally (the tests run with the build tree's data files).
std::filesystem::path shareDirectory();
std::filesystem::path schemaPath();

// A new empty directory under the system's temporary directory, removed with its contents.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Names of the entries directly inside, sorted.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path path_;
};

// A stored password of the current form. It is well formed, which is all the schema checks
// look at, and costs no key derivation.
std::string storedPassword();

// Inserts the settings row (with `version` as db_version) and a usable administrator "admin".
void install(Repository& repository, const std::string& version = "0.7.3");

// Everything a database holds: its schema objects and every row of every table (the
// AUTOINCREMENT counters included), as one JSON value for comparisons.
Json::Value dump(Repository& repository);

// Turns a current ledger into one of an older schema version ("0.7.2" down to "0.5") by
// undoing each migration step in turn. The income tables must still be empty.
void downgrade(Repository& repository, const std::string& version);

// Writes `text` to `path`, replacing it.
void writeText(const std::filesystem::path& path, const std::string& text);

}  // namespace ztl::fixtures
