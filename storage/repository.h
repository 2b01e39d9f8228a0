// ztl::Repository: the one way the server talks to its database.
//
// Rows and parameters are JSON values; parameters bind positionally to "?" placeholders.
// Failures are mapped once, here: a balance rule raised by a trigger becomes its own
// code with 422, any other constraint "constraint" 409, a locked database "busy" 503,
// everything else a std::runtime_error "SQLite operation failed (N)".
//
// A repository is used by one thread at a time (the holder of the application's request
// mutex); it takes no locks of its own. Transactions are flat: begin(), statements,
// commit(), and rollback() on any exception; Transaction owns one.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ztl {

// SQL functions of our own that every connection has, for the listings.
// ztl_contains(text, search): 1 when the case fold of `text` contains the case fold of
// `search`, else 0; 0 when either is NULL. Every text contains the empty search.
inline constexpr const char* containsFunction = "ztl_contains";

// ztl_totals(currency, amount), an aggregate: the JSON text of an object {"totals": [...]}
// whose array has one object {"amount", "count", "id_currency"} per distinct currency of the
// rows, ordered by currency (a NULL currency first, as null): the sum of the amounts that are
// numbers (compensated, so that it hardly depends on the order of the rows) and the number of
// rows; an empty array for no rows. A sum beyond what a double holds is an SQL error.
inline constexpr const char* totalsFunction = "ztl_totals";

// ztl_sum(amount), an aggregate and window function: SUM with the compensated addition of
// ztl_totals, so that a sum of amounts hardly depends on the order of the rows and a long
// column of cents adds up to what a person adds by hand. Like SUM it is NULL without a number,
// an integer while every value is one, and counts text that is no number as 0. Every money
// sum of the reports, budgets and overviews goes through it.
inline constexpr const char* sumFunction = "ztl_sum";

// One row of a result as the statement holds it, for a caller that writes it out at once
// rather than copying it into JSON values first. Valid only during the call that hands it
// over. Columns count from 0 in the order of the select list; a BLOB reads as null, as in
// Repository::query.
class RowView {
public:
    enum class Type { null, integer, real, text };
    virtual int columns() const = 0;
    virtual std::string_view name(int column) const = 0;
    virtual Type type(int column) const = 0;
    virtual std::int64_t integer(int column) const = 0;
    virtual double real(int column) const = 0;
    virtual std::string_view text(int column) const = 0;

protected:
    ~RowView() = default;
};

class Repository {
public:
    virtual ~Repository() = default;

    // Every row as an object keyed by column name; no rows give an empty array.
    virtual Json::Value query(const std::string& sql, const std::vector<Json::Value>& params) = 0;
    // Steps once; returns the connection's last inserted row id.
    virtual std::int64_t execute(const std::string& sql,
                                 const std::vector<Json::Value>& params) = 0;
    virtual void begin() = 0;  // BEGIN IMMEDIATE
    virtual void commit() = 0;
    virtual void rollback() = 0;  // never throws; harmless without a transaction

    // A table's columns and its foreign keys, one row each as SQLite's table_info and
    // foreign_key_list pragmas give them; the table name comes from the schema or the
    // catalogue. An implementation may remember the answers while the schema cannot have
    // changed; this one asks every time.
    virtual Json::Value tableColumns(const std::string& table) {
        return query("SELECT * FROM pragma_table_info(?)", {Json::Value(table)});
    }
    virtual Json::Value foreignKeys(const std::string& table) {
        return query("SELECT * FROM pragma_foreign_key_list(?)", {Json::Value(table)});
    }

    // A number that changes whenever another connection (another program, a second server
    // on the same file) has committed to the database since this one last looked; this
    // connection's own commits leave it as it is. Costs a read of the file's header, so it
    // may be asked at every request.
    virtual std::int64_t dataVersion() {
        return query("PRAGMA data_version", {})[0]["data_version"].asInt64();
    }

    // Runs `sql` as query() does and hands every row to `visit`, in order, as the statement
    // holds it. This one reads the rows through query(), whose objects keep their members
    // in name order; an implementation that can reads them from the statement itself.
    virtual void eachRow(const std::string& sql, const std::vector<Json::Value>& params,
                         const std::function<void(const RowView&)>& visit);
};

// Opens (creating it and its missing parent directories) the SQLite database at `path`,
// with foreign keys on and a 5-second busy timeout.
std::unique_ptr<Repository> openDatabase(const std::filesystem::path& path);

// One IMMEDIATE transaction on `repository`: begun on construction, rolled back on
// destruction unless commit() succeeded. A failed commit() throws and leaves the rollback
// to the destructor. The destructor never throws: it often runs while an exception is
// already on its way, and a rollback that fails anyway (whatever the implementation
// promises) must neither end the program nor hide that first exception.
class Transaction {
public:
    explicit Transaction(Repository& repository) : repository_(repository) { repository_.begin(); }
    ~Transaction() {
        if (committed_) return;
        try {
            repository_.rollback();
        } catch (...) {
            // Nothing better to do: the next begin() reports a transaction left open.
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit() {
        repository_.commit();
        committed_ = true;
    }

private:
    Repository& repository_;
    bool committed_ = false;
};

}  // namespace ztl
