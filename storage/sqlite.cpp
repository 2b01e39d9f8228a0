#include "storage/sqlite.h"

#include "core/error.h"
#include "core/file.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string_view>

namespace ztl {

std::unique_ptr<Repository> openDatabase(const std::filesystem::path& path) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    return std::make_unique<storage::Sqlite>(path);
}

namespace storage {

namespace {

struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
// Finalised on every path, also when an exception leaves the operation.
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// The messages the schema's posting triggers raise; each becomes its own error code.
constexpr std::string_view triggerCodes[] = {"invalid_balance", "posting_amount_required",
                                             "posting_currency_mismatch",
                                             "opening_balance_required"};

// Turns a result code of `connection` into nothing (OK, ROW, DONE) or the mapped exception.
void mapResult(sqlite3* connection, int code) {
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) return;
    if (sqlite3_extended_errcode(connection) == SQLITE_CONSTRAINT_TRIGGER) {
        const std::string_view message = sqlite3_errmsg(connection);
        for (std::string_view triggerCode : triggerCodes) {
            if (message == triggerCode) throw Error(std::string(message), 422);
        }
    }
    if ((code & 0xff) == SQLITE_CONSTRAINT) throw Error("constraint", 409);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) throw Error("busy", 503);
    throw std::runtime_error("SQLite operation failed (" + std::to_string(code) + ")");
}

Json::Value column(sqlite3_stmt* statement, int index) {
    switch (sqlite3_column_type(statement, index)) {
        case SQLITE_INTEGER:
            return Json::Value(static_cast<Json::Int64>(sqlite3_column_int64(statement, index)));
        case SQLITE_FLOAT:
            return Json::Value(sqlite3_column_double(statement, index));
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
            const int length = sqlite3_column_bytes(statement, index);
            if (text == nullptr) return Json::Value("");
            return Json::Value(text, text + length);
        }
        default:  // NULL and BLOB
            return Json::Value();
    }
}

}  // namespace

Sqlite::Sqlite(const std::filesystem::path& path) {
    const std::string name = utf8(path);
    const int code = sqlite3_open_v2(name.c_str(), &connection_,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    try {
        check(code);
        check(sqlite3_busy_timeout(connection_, 5000));
        execute("PRAGMA foreign_keys=ON", {});
    } catch (...) {
        sqlite3_close(connection_);
        throw;
    }
}

Sqlite::~Sqlite() { sqlite3_close_v2(connection_); }

void Sqlite::check(int code) { mapResult(connection_, code); }

namespace {

// Prepares the first statement of `sql` and binds `params` to it. A text without any
// statement gives a null handle, which the callers treat as a statement without rows.
Statement prepare(sqlite3* connection, const std::string& sql,
                  const std::vector<Json::Value>& params) {
    sqlite3_stmt* raw = nullptr;
    const int code =
        sqlite3_prepare_v2(connection, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
    Statement statement(raw);
    mapResult(connection, code);
    if (static_cast<std::size_t>(sqlite3_bind_parameter_count(raw)) != params.size()) {
        throw std::logic_error("Wrong SQL binding count");
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Json::Value& value = params[i];
        const int index = static_cast<int>(i + 1);
        int result = SQLITE_OK;
        switch (value.type()) {
            case Json::nullValue:
                result = sqlite3_bind_null(raw, index);
                break;
            case Json::intValue:
            case Json::uintValue:
                // asInt64 raises the library's conversion error above the signed range.
                result = sqlite3_bind_int64(raw, index, value.asInt64());
                break;
            case Json::realValue:
                result = sqlite3_bind_double(raw, index, value.asDouble());
                break;
            case Json::stringValue: {
                const char* begin = nullptr;
                const char* end = nullptr;
                if (!value.getString(&begin, &end)) begin = end = "";
                result =
                    sqlite3_bind_text64(raw, index, begin, static_cast<sqlite3_uint64>(end - begin),
                                        SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            case Json::booleanValue: {
                const std::string text = value.asString();  // "true" or "false"
                result = sqlite3_bind_text64(raw, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                             SQLITE_UTF8);
                break;
            }
            default:
                // Arrays and objects: the library raises its conversion error here.
                value.asString();
                throw std::logic_error("Type is not convertible to string");
        }
        mapResult(connection, result);
    }
    return statement;
}

}  // namespace

Json::Value Sqlite::query(const std::string& sql, const std::vector<Json::Value>& params) {
    const Statement statement = prepare(connection_, sql, params);
    Json::Value rows(Json::arrayValue);
    if (!statement) return rows;
    const int columns = sqlite3_column_count(statement.get());
    for (;;) {
        const int code = sqlite3_step(statement.get());
        if (code == SQLITE_DONE) break;
        if (code != SQLITE_ROW) {
            check(code);
            break;
        }
        Json::Value row(Json::objectValue);
        for (int i = 0; i < columns; ++i) {
            const char* name = sqlite3_column_name(statement.get(), i);
            if (name == nullptr) throw std::bad_alloc();
            row[name] = column(statement.get(), i);  // a later column of the same name wins
        }
        rows.append(std::move(row));
    }
    return rows;
}

std::int64_t Sqlite::execute(const std::string& sql, const std::vector<Json::Value>& params) {
    const Statement statement = prepare(connection_, sql, params);
    if (statement) check(sqlite3_step(statement.get()));
    return sqlite3_last_insert_rowid(connection_);
}

void Sqlite::begin() { execute("BEGIN IMMEDIATE", {}); }

void Sqlite::commit() { execute("COMMIT", {}); }

void Sqlite::rollback() { sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr); }

void Sqlite::run(const std::string& script) {
    check(sqlite3_exec(connection_, script.c_str(), nullptr, nullptr, nullptr));
}

void Sqlite::copyTo(Sqlite& target) {
    sqlite3_backup* backup = sqlite3_backup_init(target.connection_, "main", connection_, "main");
    if (backup == nullptr) throw std::runtime_error("Cannot initialize SQLite backup");
    const int step = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE || finish != SQLITE_OK) {
        throw std::runtime_error("Cannot complete SQLite backup");
    }
}

Sqlite& sqlite(Repository& repository) { return dynamic_cast<Sqlite&>(repository); }

}  // namespace storage
}  // namespace ztl
