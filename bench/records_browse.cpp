// How much listing expenses through browse costs over the bare page query.
//
// Builds a ledger of 100,000 expenses over 20 current accounts in a temporary database,
// then times four listings through ztl::browse and, side by side, the page SELECT that
// browse runs, executed directly through SQLite on a second connection. Prints the median
// of each and their ratio, then what browse spends on each of its steps (field metadata,
// count, page query through the repository), so a ratio above the target shows why.
//
// Usage: records_browse [schema file]   (default: the source tree's schema file)
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/password.h"
#include "records/records.h"
#include "storage/storage.h"

namespace {

constexpr int accountCount = 20;
constexpr int expenseCount = 100000;
constexpr int runs = 31;
constexpr double target = 1.5;
// 2024-01-01 00:00:00 UTC; expenses are spread one per 5 minutes from there.
constexpr std::int64_t firstDate = 1704067200;
constexpr std::int64_t dateStep = 300;

using Clock = std::chrono::steady_clock;

// Median wall time of `runs` calls of `work`, in microseconds.
double medianMicroseconds(const std::function<void()>& work) {
    work();  // warm the page cache and the statement paths
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        work();
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::nth_element(samples.begin(), samples.begin() + runs / 2, samples.end());
    return samples[runs / 2];
}

// A second, plain SQLite connection for the bare queries.
class Connection {
public:
    explicit Connection(const std::filesystem::path& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            throw std::runtime_error("Cannot open the benchmark database");
        }
    }
    ~Connection() { sqlite3_close(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs `sql` with integer parameters and reads every column of every row, as a caller
    // of the page query would. Returns the number of rows.
    int run(const std::string& sql, const std::vector<std::int64_t>& params) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        for (std::size_t i = 0; i < params.size(); ++i)
            sqlite3_bind_int64(statement, static_cast<int>(i + 1), params[i]);
        int rows = 0;
        std::size_t bytes = 0;
        int code;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                switch (sqlite3_column_type(statement, c)) {
                    case SQLITE_INTEGER:
                        bytes += sqlite3_column_int64(statement, c) != 0;
                        break;
                    case SQLITE_FLOAT:
                        bytes += sqlite3_column_double(statement, c) != 0;
                        break;
                    case SQLITE_TEXT:
                        bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, c));
                        break;
                    default:
                        break;
                }
            }
        }
        sqlite3_finalize(statement);
        if (code != SQLITE_DONE) throw std::runtime_error("Bare query failed");
        sink_ += bytes;
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
    std::size_t sink_ = 0;
};

void populate(ztl::Repository& repository) {
    Json::Value currency = ztl::single(
        repository.query("SELECT id FROM ztl_currencies ORDER BY id LIMIT 1", {}))["id"];
    repository.begin();
    repository.execute(
        "INSERT INTO ztl_users(username,password,displayname,firstname,lastname,is_admin,id_role) "
        "VALUES('bench',?,'Bench','','',1,1)",
        {std::string(64, '0')});
    repository.execute("INSERT INTO ztl_expenses_categories(name) VALUES('General')", {});
    for (int a = 1; a <= accountCount; ++a)
        repository.execute(
            "INSERT INTO ztl_accounts_current(id_user,id_currency,name,amount) VALUES(1,?,?,?)",
            {currency, "Account " + std::to_string(a), 1000000.0});
    for (int i = 0; i < expenseCount; ++i) {
        // Amounts repeat in a long cycle so that sorting by amount has real work to do.
        double amount = static_cast<double>((i * 7919) % 100000) / 100.0 + 0.01;
        repository.execute(
            "INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,amount,date) "
            "VALUES(?,?,1,?,?,?)",
            {i % accountCount + 1, currency, "Expense " + std::to_string(i), amount,
             static_cast<Json::Int64>(firstDate + i * dateStep)});
    }
    repository.commit();
}

struct Case {
    const char* name;
    std::map<std::string, std::string> query;
    std::string bareSql;
    std::vector<std::int64_t> bareParams;
};

// Times every case through browse and bare, prints the ratios and where browse's time goes.
// Returns whether every case met the target.
bool measure(ztl::Repository& repository, Connection& bare, const ztl::Resource& expenses,
             const std::vector<Case>& cases, std::int64_t from, std::int64_t to) {
    bool allMet = true;
    std::printf("%-26s %12s %12s %8s\n", "case", "browse us", "bare us", "ratio");
    std::vector<std::string> notes;
    for (const Case& c : cases) {
        ztl::Request request;
        request.method = "GET";
        request.query = c.query;
        Json::Value page = ztl::browse(repository, expenses, request, 1, 1, 0);
        int bareRows = bare.run(c.bareSql, c.bareParams);
        if (static_cast<int>(page["items"].size()) != bareRows)
            throw std::runtime_error(std::string("Row counts differ for ") + c.name);

        double browsed =
            medianMicroseconds([&] { ztl::browse(repository, expenses, request, 1, 1, 0); });
        double direct = medianMicroseconds([&] { bare.run(c.bareSql, c.bareParams); });
        double ratio = browsed / direct;
        allMet = allMet && ratio <= target;
        std::printf("%-26s %12.1f %12.1f %7.2fx%s\n", c.name, browsed, direct, ratio,
                    ratio <= target ? "" : "  (misses 1.5x)");

        // Where browse's time goes: its statements, each through the repository.
        std::vector<Json::Value> params;
        std::string clause;
        if (c.query.count("id_account")) {
            clause = " WHERE date>=? AND id_account=? AND date<=?";
            params = {static_cast<Json::Int64>(from), 7, static_cast<Json::Int64>(to)};
        }
        std::vector<Json::Value> pageParams = params;
        for (std::int64_t p : {c.bareParams[c.bareParams.size() - 2], c.bareParams.back()})
            pageParams.emplace_back(static_cast<Json::Int64>(p));
        double metadata = medianMicroseconds([&] { ztl::fields(repository, expenses); });
        double count = medianMicroseconds([&] {
            repository.query("SELECT count(*) AS count FROM ztl_expenses AS ztl_entry" + clause,
                             params);
        });
        double rows = medianMicroseconds([&] { repository.query(c.bareSql, pageParams); });
        char line[200];
        std::snprintf(line, sizeof line,
                      "%-26s fields %.1f us, count %.1f us, page via repository %.1f us", c.name,
                      metadata, count, rows);
        notes.emplace_back(line);
    }
    std::printf("Breakdown of browse (medians):\n");
    for (const std::string& note : notes) std::printf("  %s\n", note.c_str());
    return allMet;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::filesystem::path schema = argc > 1 ? argv[1] : ZENTALLY_SCHEMA_FILE;
        std::filesystem::path directory = std::filesystem::temp_directory_path() /
                                          ("zentally-bench-" + ztl::token().substr(0, 12));
        std::filesystem::path file = directory / "ledger.sqlite";
        struct Cleanup {
            std::filesystem::path directory;
            ~Cleanup() {
                std::error_code ignored;
                std::filesystem::remove_all(directory, ignored);
            }
        } cleanup{directory};

        auto repository = ztl::openDatabase(file);
        ztl::prepareDatabase(*repository, schema);
        auto built = Clock::now();
        populate(*repository);
        std::printf("Ledger of %d expenses over %d accounts built in %.1f s\n", expenseCount,
                    accountCount, std::chrono::duration<double>(Clock::now() - built).count());

        const ztl::Resource& expenses = ztl::resourceFor("expenses");
        const std::string select =
            "SELECT *,(SELECT COALESCE(iso,name) FROM ztl_currencies WHERE "
            "id=ztl_entry.id_currency) AS currency FROM ztl_expenses AS ztl_entry";
        const std::int64_t from = firstDate + 20000 * dateStep;
        const std::int64_t to = firstDate + 60000 * dateStep;
        const std::vector<Case> cases = {
            {"first page", {}, select + " ORDER BY id,id LIMIT ? OFFSET ?", {50, 0}},
            {"page at offset 50,000",
             {{"page", "1001"}},
             select + " ORDER BY id,id LIMIT ? OFFSET ?",
             {50, 50000}},
            {"sorted by amount",
             {{"sort", "amount"}},
             select + " ORDER BY amount ASC,id LIMIT ? OFFSET ?",
             {50, 0}},
            {"account 7 and date range",
             {{"id_account", "7"}, {"from", std::to_string(from)}, {"to", std::to_string(to)}},
             select + " WHERE date>=? AND id_account=? AND date<=? ORDER BY id,id LIMIT ? OFFSET ?",
             {from, 7, to, 50, 0}},
        };

        Connection bare(file);
        bool allMet = measure(*repository, bare, expenses, cases, from, to);

        // What an index for the account and date filters would change. A ledger receives no
        // index besides the currencies' one, so this is for comparison only.
        repository->execute(
            "CREATE INDEX bench_expenses_account_date ON "
            "ztl_expenses(id_account,date)",
            {});
        std::printf("\nWith an index on ztl_expenses(id_account,date), for comparison only:\n");
        measure(*repository, bare, expenses, {cases.back()}, from, to);

        std::printf("\n%s\n", allMet ? "Every case within 1.5x of the bare query"
                                     : "Some cases miss 1.5x of the bare query");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "records_browse: %s\n", e.what());
        return 1;
    }
}
