#include "storage/testing.h"

#include "core/error.h"
#include "core/password.h"
#include "storage/migration.h"
#include "storage/schema.h"
#include "storage/schema_versions.h"
#include "storage/storage.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace ztl::fixtures {

std::filesystem::path schemaPath() { return shareDirectory() / "db" / "zentally.sql"; }

std::pair<std::string, int> errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return {error.what(), error.status};
    } catch (const std::exception& error) {
        // Status 0 and the prefix keep a foreign exception from matching an expected ztl::Error.
        return {std::string("not ztl::Error: ") + error.what(), 0};
    }
    return {"no error", 0};
}

std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

std::string storedPassword() {
    // Filler in the stored form, computed from no password: it suits checks of the form, not a
    // login.
    return "pbkdf2-sha256$" + std::string(64, 'a') + "$" + std::string(64, '0');
}

void install(Repository& repository, const std::string& version) {
    // The settings row and the role-1 user are what `initialized` looks for.
    repository.execute(
        "INSERT INTO ztl_settings(id,instance_name,lang,default_currency,theme,db_version) "
        "VALUES(1,'Home','en',NULL,'light',?)",
        {version});
    repository.execute(
        "INSERT INTO ztl_users(username,password,displayname,firstname,lastname,is_admin,id_role) "
        "VALUES('admin',?,'Admin',NULL,NULL,1,1)",
        {storedPassword()});
}

Json::Value dump(Repository& repository) {
    Json::Value result(Json::objectValue);
    // Sorted by type and name, so the order in which objects were created doesn't make two dumps
    // differ.
    const Json::Value schema =
        repository.query("SELECT type,name,tbl_name,sql FROM sqlite_schema ORDER BY type,name", {});
    result["schema"] = schema;
    for (const Json::Value& object : schema) {
        // Indexes and triggers have no rows of their own to read.
        if (object["type"] != "table") continue;
        const std::string name = object["name"].asString();
        result["rows"][name] =
            repository.query("SELECT * FROM \"" + name + "\" ORDER BY rowid", {});
    }
    return result;
}

namespace {

// Undoes the steps that do more than create a version's tables, each keyed by its step.
struct Undo {
    storage::MigrationStep step;
    void (*undo)(Repository& database);
};

const Undo undos[] = {
    // Back to a current history whose rows could lose their account.
    {storage::rebuildCurrentHistory,
     [](Repository& database) {
         database.execute("DROP TABLE ztl_account_history_current", {});
         database.execute(
             "CREATE TABLE ztl_account_history_current (id INTEGER PRIMARY KEY AUTOINCREMENT, "
             "id_account INTEGER REFERENCES ztl_accounts_current (id), date INTEGER, amount REAL)",
             {});
     }},
    {storage::addIncome,
     [](Repository& database) {
         database.execute("DROP TABLE ztl_income", {});
         database.execute("DROP TABLE ztl_income_planned", {});
     }},
    {storage::addIncomeDate,
     [](Repository& database) {
         database.execute("ALTER TABLE ztl_income DROP COLUMN date", {});
         database.execute("ALTER TABLE ztl_income_planned DROP COLUMN date", {});
     }},
    {storage::addPostingTriggers,
     [](Repository& database) {
         for (const char* trigger : {"ztl_post_income", "ztl_post_expense",
                                     "ztl_current_balance_history", "ztl_savings_balance_history"})
             database.execute(std::string("DROP TRIGGER ") + trigger, {});
     }},
    {storage::dropIncomeStatus,
     [](Repository& database) {
         database.execute("ALTER TABLE ztl_income ADD COLUMN status INTEGER NOT NULL", {});
     }},
};

void undo(Repository& database, const storage::SchemaVersion& step) {
    if (!step.step) {
        for (const char* table : step.tables)
            database.execute(std::string("DROP TABLE ") + table, {});
        return;
    }
    for (const Undo& known : undos) {
        if (known.step == step.step) return known.undo(database);
    }
    throw std::logic_error(std::string("No undo for the step to ") + step.version);
}

}  // namespace

void downgrade(Repository& database, const std::string& version) {
    // Older versions made no lookup indexes.
    for (const Json::Value& index :
         database.query("SELECT name FROM sqlite_schema WHERE type='index' AND name LIKE "
                        "'ix\\_%' ESCAPE '\\'",
                        {}))
        database.execute("DROP INDEX \"" + index["name"].asString() + "\"", {});
    const std::vector<const storage::SchemaVersion*> steps = storage::stepsFrom(version);
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) undo(database, **step);
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open leaves the stream in a failed state too, so this check covers both.
    if (!out) throw std::runtime_error("Cannot write " + path.string());
}

}  // namespace ztl::fixtures
