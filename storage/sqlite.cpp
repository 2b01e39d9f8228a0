#include "storage/sqlite.h"
#include "storage/sql_functions.h"
#include "storage/storage.h"

#include "core/error.h"
#include "core/file.h"
#include "core/text.h"
#include "platform/platform.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace ztl {

namespace {

// Creates `folder` and its missing parents, each one only its owner may enter, like the
// ledger inside it; a folder that exists already keeps its access.
void createFolders(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.empty() || folder == folder.parent_path() ||
        std::filesystem::is_directory(folder, error))
        return;
    createFolders(folder.parent_path());
    const std::error_code made = platform::createPrivateFolder(folder);
    // Another process may have made it meanwhile; a file of that name is no folder.
    if (made && !(made == std::errc::file_exists && std::filesystem::is_directory(folder, error)))
        throw std::filesystem::filesystem_error("cannot create directories", folder, made);
}

}  // namespace

std::unique_ptr<Repository> openDatabase(const std::filesystem::path& path) {
    createFolders(path.parent_path());
    return std::make_unique<storage::Sqlite>(path);
}

namespace storage {

namespace {

// The messages the schema's posting triggers raise; each becomes its own error code.
constexpr ErrorKind triggerErrors[] = {errors::invalidBalance, errors::postingAmountRequired,
                                       errors::postingCurrencyMismatch,
                                       errors::openingBalanceRequired};

// Turns a result code of `connection` into nothing (OK, ROW, DONE) or the mapped exception.
void mapResult(sqlite3* connection, int code) {
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) return;
    if (sqlite3_extended_errcode(connection) == SQLITE_CONSTRAINT_TRIGGER) {
        const std::string_view message = sqlite3_errmsg(connection);
        for (const ErrorKind& kind : triggerErrors) {
            if (message == kind.code) throw Error(kind);
        }
    }
    if ((code & 0xff) == SQLITE_CONSTRAINT) throw Error(errors::constraint);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) throw Error(errors::busy);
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
    // Every file of a ledger holds its password hashes and bookings, so a new one is the
    // owner's alone whatever the mask says: SQLite would create it as the mask allows, and
    // gives its journal, write-ahead log and shared-memory files the mode of this one. An
    // existing file stays as it is; any other failure to create it is SQLite's to report.
    if (name != ":memory:" && !name.empty()) static_cast<void>(platform::createPrivateFile(path));
    // A connection is used by one thread at a time (the application's lock guards it), so
    // SQLite's own lock around every call, each column read of every row included, is left
    // out.
    const int code =
        sqlite3_open_v2(name.c_str(), &connection_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    try {
        check(code);
        check(sqlite3_busy_timeout(connection_, 5000));
        check(addSqlFunctions(connection_));
        execute("PRAGMA foreign_keys=ON", {});
    } catch (...) {
        forgetStatements();
        sqlite3_close(connection_);
        throw;
    }
}

Sqlite::~Sqlite() {
    forgetStatements();
    sqlite3_close_v2(connection_);
}

void Sqlite::check(int code) { mapResult(connection_, code); }

// One statement for the length of one call: a kept one when its SQL text was seen before
// and is not in use further up the stack (a nested call of the same text gets a fresh
// one), else newly prepared and kept. Given back reset and with cleared bindings on every
// path, also when an exception leaves the call; a text without any statement gives a null
// handle, which the callers treat as a statement without rows.
class Sqlite::Lease {
public:
    Lease(Sqlite& owner, const std::string& sql) : owner_(owner), sql_(sql) {
        const auto found = owner.statements_.find(sql);
        if (found != owner.statements_.end() && !found->second.inUse) {
            kept_ = &found->second;
            kept_->inUse = true;
            kept_->lastUse = ++owner.uses_;
            statement_ = kept_->statement;
            return;
        }
        const int code = sqlite3_prepare_v2(owner.connection_, sql.c_str(),
                                            static_cast<int>(sql.size()), &statement_, nullptr);
        if (code != SQLITE_OK) {
            sqlite3_finalize(statement_);
            statement_ = nullptr;
            owner.check(code);
        }
        if (statement_ == nullptr || found != owner.statements_.end()) return;
        if (owner.statements_.size() >= statementLimit) owner.evictOne();
        if (owner.statements_.size() >= statementLimit) return;  // every one in use
        try {
            kept_ = &owner.statements_[sql];
        } catch (...) {
            sqlite3_finalize(statement_);
            throw;
        }
        kept_->statement = statement_;
        kept_->inUse = true;
        kept_->lastUse = ++owner.uses_;
    }
    ~Lease() {
        if (statement_ == nullptr) return;
        if (kept_ == nullptr) {
            sqlite3_finalize(statement_);
            return;
        }
        if (kept_->stale) {
            sqlite3_finalize(statement_);
            owner_.statements_.erase(sql_);
            return;
        }
        // The result repeats the last step's error, which the call has already reported.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        kept_->inUse = false;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    sqlite3_stmt* get() const { return statement_; }
    explicit operator bool() const { return statement_ != nullptr; }

private:
    Sqlite& owner_;
    const std::string& sql_;
    sqlite3_stmt* statement_ = nullptr;
    Kept* kept_ = nullptr;
};

void Sqlite::evictOne() {
    auto oldest = statements_.end();
    for (auto i = statements_.begin(); i != statements_.end(); ++i) {
        if (!i->second.inUse &&
            (oldest == statements_.end() || i->second.lastUse < oldest->second.lastUse)) {
            oldest = i;
        }
    }
    if (oldest == statements_.end()) return;
    sqlite3_finalize(oldest->second.statement);
    statements_.erase(oldest);
}

void Sqlite::forgetDescriptions() {
    describedColumns_.clear();
    describedKeys_.clear();
}

void Sqlite::forgetStatements() {
    forgetDescriptions();
    for (auto i = statements_.begin(); i != statements_.end();) {
        if (i->second.inUse) {
            i->second.stale = true;
            ++i;
        } else {
            sqlite3_finalize(i->second.statement);
            i = statements_.erase(i);
        }
    }
}

namespace {

// Binds `params` to `statement` after checking their number.
void bind(sqlite3* connection, sqlite3_stmt* raw, const std::vector<Json::Value>& params) {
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
}

}  // namespace

Json::Value Sqlite::query(const std::string& sql, const std::vector<Json::Value>& params) {
    const Lease statement(*this, sql);
    Json::Value rows(Json::arrayValue);
    if (!statement) {
        if (!params.empty()) throw std::logic_error("Wrong SQL binding count");
        return rows;
    }
    bind(connection_, statement.get(), params);
    // The names are read at the first row: a kept statement that the step prepared again for
    // a changed schema ("SELECT *" after a new column) may have more columns than before.
    std::vector<std::string> names;
    for (;;) {
        const int code = sqlite3_step(statement.get());
        if (code == SQLITE_DONE) break;
        if (code != SQLITE_ROW) {
            check(code);
            break;
        }
        if (names.empty()) {
            const int columns = sqlite3_column_count(statement.get());
            for (int i = 0; i < columns; ++i) {
                const char* name = sqlite3_column_name(statement.get(), i);
                if (name == nullptr) throw std::bad_alloc();
                names.emplace_back(name);
            }
        }
        Json::Value row(Json::objectValue);
        for (std::size_t i = 0; i < names.size(); ++i) {
            // A later column of the same name wins.
            row[names[i]] = column(statement.get(), static_cast<int>(i));
        }
        rows.append(std::move(row));
    }
    return rows;
}

namespace {

// CREATE, ALTER or DROP at the start of a statement: it may change what a table looks like.
bool changesSchema(std::string_view sql) {
    const std::size_t start = sql.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    const std::string_view head = sql.substr(start, 6);
    auto is = [&](std::string_view word) {
        if (head.size() < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if ((head[i] | 0x20) != word[i]) return false;
        return true;
    };
    return is("create") || is("alter") || is("drop");
}

}  // namespace

Json::Value Sqlite::tableColumns(const std::string& table) {
    return describe(describedColumns_, table, "SELECT * FROM pragma_table_info(?)");
}

Json::Value Sqlite::foreignKeys(const std::string& table) {
    return describe(describedKeys_, table, "SELECT * FROM pragma_foreign_key_list(?)");
}

// The pragma behind a table description is compiled anew on every run, which costs as much
// as a listing's page; the answer stays true until the schema changes, so it is kept until
// then. A table the connection does not know is asked about again next time.
Json::Value Sqlite::describe(std::map<std::string, Json::Value>& memo, const std::string& table,
                             const std::string& sql) {
    // Another program may have altered a table in the file; the header's schema version,
    // which every schema change raises, tells without compiling a pragma.
    const std::int64_t schema = single("PRAGMA schema_version");
    if (schema != describedSchema_) {
        forgetDescriptions();
        describedSchema_ = schema;
    }
    const auto found = memo.find(table);
    if (found != memo.end()) return found->second;
    Json::Value rows = query(sql, {Json::Value(table)});
    if (!rows.empty()) memo.emplace(table, rows);
    return rows;
}

std::int64_t Sqlite::execute(const std::string& sql, const std::vector<Json::Value>& params) {
    if (changesSchema(sql)) forgetDescriptions();
    const Lease statement(*this, sql);
    if (statement) {
        bind(connection_, statement.get(), params);
        check(sqlite3_step(statement.get()));
    } else if (!params.empty()) {
        throw std::logic_error("Wrong SQL binding count");
    }
    return sqlite3_last_insert_rowid(connection_);
}

void Sqlite::begin() { execute("BEGIN IMMEDIATE", {}); }

void Sqlite::commit() { execute("COMMIT", {}); }

void Sqlite::rollback() { sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr); }

std::int64_t Sqlite::dataVersion() { return single("PRAGMA data_version"); }

std::int64_t Sqlite::single(const std::string& sql) {
    const Lease statement(*this, sql);
    if (!statement) throw std::logic_error("No statement in the SQL text");
    const int code = sqlite3_step(statement.get());
    if (code != SQLITE_ROW) {
        check(code);
        throw std::runtime_error("SQLite statement gave no row");
    }
    return sqlite3_column_int64(statement.get(), 0);
}

void Sqlite::run(const std::string& script) {
    forgetStatements();
    check(sqlite3_exec(connection_, script.c_str(), nullptr, nullptr, nullptr));
}

void Sqlite::copyTo(Sqlite& target) {
    target.forgetStatements();
    sqlite3_backup* backup = sqlite3_backup_init(target.connection_, "main", connection_, "main");
    if (backup == nullptr) throw std::runtime_error("Cannot initialize SQLite backup");
    const int step = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE || finish != SQLITE_OK) {
        throw std::runtime_error("Cannot complete SQLite backup");
    }
}

Sqlite& sqlite(Repository& repository) { return dynamic_cast<Sqlite&>(repository); }

namespace {

// A row of a statement that has just stepped onto it.
class StatementRow final : public RowView {
public:
    explicit StatementRow(sqlite3_stmt* statement) : statement_(statement) {}
    int columns() const override { return sqlite3_column_count(statement_); }
    std::string_view name(int column) const override {
        const char* name = sqlite3_column_name(statement_, column);
        if (name == nullptr) throw std::bad_alloc();
        return name;
    }
    Type type(int column) const override {
        switch (sqlite3_column_type(statement_, column)) {
            case SQLITE_INTEGER:
                return Type::integer;
            case SQLITE_FLOAT:
                return Type::real;
            case SQLITE_TEXT:
                return Type::text;
            default:  // NULL and BLOB
                return Type::null;
        }
    }
    std::int64_t integer(int column) const override {
        return sqlite3_column_int64(statement_, column);
    }
    double real(int column) const override { return sqlite3_column_double(statement_, column); }
    std::string_view text(int column) const override {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        if (text == nullptr) return {};
        return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
    }

private:
    sqlite3_stmt* statement_;
};

}  // namespace

void Sqlite::eachRow(const std::string& sql, const std::vector<Json::Value>& params,
                     const std::function<void(const RowView&)>& visit) {
    const Lease statement(*this, sql);
    if (!statement) {
        if (!params.empty()) throw std::logic_error("Wrong SQL binding count");
        return;
    }
    bind(connection_, statement.get(), params);
    const StatementRow row(statement.get());
    for (;;) {
        const int code = sqlite3_step(statement.get());
        if (code == SQLITE_DONE) break;
        if (code != SQLITE_ROW) {
            check(code);
            break;
        }
        visit(row);
    }
}

}  // namespace storage

namespace {

// A row of query()'s answer: its members in name order.
class ValueRow final : public RowView {
public:
    explicit ValueRow(const Json::Value& row) : row_(row), names_(row.getMemberNames()) {}
    int columns() const override { return static_cast<int>(names_.size()); }
    std::string_view name(int column) const override { return names_[column]; }
    Type type(int column) const override {
        switch (at(column).type()) {
            case Json::intValue:
            case Json::uintValue:
                return Type::integer;
            case Json::realValue:
                return Type::real;
            case Json::stringValue:
                return Type::text;
            default:
                return Type::null;
        }
    }
    std::int64_t integer(int column) const override { return at(column).asInt64(); }
    double real(int column) const override { return at(column).asDouble(); }
    std::string_view text(int column) const override {
        const char* begin = nullptr;
        const char* end = nullptr;
        if (!at(column).getString(&begin, &end)) return {};
        return {begin, static_cast<std::size_t>(end - begin)};
    }

private:
    const Json::Value& at(int column) const { return row_[names_[column]]; }
    const Json::Value& row_;
    const std::vector<std::string> names_;
};

}  // namespace

void Repository::eachRow(const std::string& sql, const std::vector<Json::Value>& params,
                         const std::function<void(const RowView&)>& visit) {
    for (const Json::Value& row : query(sql, params)) visit(ValueRow(row));
}

std::string engineVersion() { return sqlite3_libversion(); }

}  // namespace ztl
