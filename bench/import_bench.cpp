// What the expense import costs: the preview and the commit of 500 rows against a ledger of
// 100,000 expenses, against the same 500 INSERTs in one transaction straight on SQLite.
//
// Builds the ledger in a temporary database (16 current accounts, 10 categories, the
// expenses spread over five years), then times, each as the median of a few runs:
//   - previewExpenses of 500 new rows into one account (every row checked for a duplicate);
//   - commitExpenses of all 500 rows of such a preview (the mapping checked again, every
//     row checked for a new duplicate, the inserts, the balance triggers);
//   - the 500 INSERTs of those rows in one immediate transaction on a second connection,
//     one prepared statement, the same triggers.
// Prints each run, the medians and the commit's ratio to the bare inserts (goal: at most 2x), and
// how much of the commit the duplicate checks take. The rows each run inserts are deleted again
// before the next, outside the timing.
//
// Usage: import_bench [schema file]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ledger.h"
#include "bench/timing.h"
#include "core/json.h"
#include "core/testing.h"
#include "exchange/exchange.h"
#include "records/records.h"
#include "storage/storage.h"

namespace {

constexpr int accounts = 16;
constexpr int expenseCount = 100000;
constexpr int importRows = 500;
constexpr int runs = 5;
constexpr double target = 2.0;
constexpr std::int64_t day = 86400;
constexpr std::int64_t years = 5;
constexpr Json::Int64 euro = 42;

using ztl::bench::median;
using ztl::bench::microseconds;

// The rows' INSERTs in one immediate transaction with one prepared statement, on the bare
// connection.
void bareInsert(ztl::bench::Bare& bare, const Json::Value& rows, std::int64_t account,
                std::int64_t category) {
    sqlite3* db = bare.handle();
    bare.exec("BEGIN IMMEDIATE");
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,"
                           "date,amount,description) VALUES(?,?,?,?,?,?,?)",
                           -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    for (const Json::Value& row : rows) {
        sqlite3_bind_int64(statement, 1, account);
        sqlite3_bind_int64(statement, 2, euro);
        sqlite3_bind_int64(statement, 3, category);
        sqlite3_bind_text(statement, 4, row["name"].asCString(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 5, row["date"].asInt64());
        sqlite3_bind_double(statement, 6, row["amount"].asDouble());
        sqlite3_bind_text(statement, 7, row["description"].asCString(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(statement) != SQLITE_DONE) {
            sqlite3_finalize(statement);
            throw std::runtime_error(sqlite3_errmsg(db));
        }
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    bare.exec("COMMIT");
}

void populate(ztl::Repository& db, std::int64_t first) {
    const std::int64_t span = years * 365 * day;
    db.begin();
    ztl::bench::seedOwner(db);
    for (int c = 1; c <= 10; ++c)
        db.execute("INSERT INTO ztl_expenses_categories(name) VALUES(?)",
                   {"Category " + std::to_string(c)});
    for (int a = 1; a <= accounts; ++a)
        db.execute(
            "INSERT INTO ztl_accounts_current(id_user,id_currency,name,amount) VALUES(1,?,?,?)",
            {euro, "Current " + std::to_string(a), 100000000.0});
    for (int i = 0; i < expenseCount; ++i) {
        double amount = static_cast<double>((i * 7919) % 20000) / 100.0 + 0.01;
        db.execute(
            "INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,amount,date) "
            "VALUES(?,?,?,?,?,?)",
            {i % accounts + 1, euro, i % 10 + 1, "Card payment " + std::to_string(i % 997), amount,
             static_cast<Json::Int64>(first + static_cast<std::int64_t>(i) * span / expenseCount)});
    }
    db.commit();
}

// The preview request of 500 bank rows for account 1, none of them in the ledger yet.
Json::Value importRequest(std::int64_t first) {
    Json::Value input(Json::objectValue);
    input["dataset"] = "expenses";
    input["id_account"] = 1;
    input["id_category"] = 3;
    input["id_currency"] = euro;
    input["rows"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < importRows; ++i) {
        Json::Value row(Json::objectValue);
        row["name"] = "Imported shop " + std::to_string(i);
        row["description"] = "Card payment, receipt " + std::to_string(100000 + i);
        row["date"] = static_cast<Json::Int64>(first + (years * 365 - 30) * day + (i % 30) * day);
        row["amount"] = 1.0 + static_cast<double>(i * 37 % 10000) / 100.0;
        row["source_id"] = "BANK-" + std::to_string(900000 + i);
        row["currency"] = "EUR";
        row["error"] = Json::Value();
        input["rows"].append(row);
    }
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    // Each figure shows as soon as it is known: a run takes a while on a busy machine.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        std::filesystem::path schema = argc > 1 ? argv[1] : ZENTALLY_SCHEMA_FILE;
        const ztl::fixtures::TemporaryDirectory directory;
        std::filesystem::path file = directory / "ledger.sqlite";
        const std::int64_t first =
            static_cast<std::int64_t>(std::time(nullptr)) / day * day - years * 365 * day;

        auto repository = ztl::openDatabase(file);
        ztl::prepareDatabase(*repository, schema);
        double built = microseconds([&] { populate(*repository, first); });
        std::printf("Ledger of %d expenses over %d accounts built in %.1f s\n", expenseCount,
                    accounts, built / 1e6);

        const Json::Value input = importRequest(first);
        Json::Value all(Json::arrayValue);
        for (int i = 0; i < importRows; ++i) all.append(i);
        const Json::Value lastId =
            ztl::single(repository->query("SELECT max(id) AS id FROM ztl_expenses", {}))["id"];
        auto removeImported = [&] {
            repository->execute("DELETE FROM ztl_expenses WHERE id>?", {lastId});
        };
        ztl::bench::Bare bare(file, true);

        // Times `runs` runs and prints them with their medians.
        auto measure = [&](const char* label, const char* name) {
            std::printf("%s:\n", label);
            std::vector<double> previews;
            std::vector<double> commits;
            std::vector<double> inserts;
            std::vector<double> checks;
            for (int run = 0; run < runs; ++run) {
                Json::Value preview;
                double previewTime =
                    microseconds([&] { preview = ztl::previewExpenses(*repository, input, 1, 1); });
                for (const Json::Value& row : preview["rows"])
                    if (!row["error"].isNull() || row["duplicate"].asBool())
                        throw std::runtime_error("The bench rows must all be new");
                double checkTime = microseconds([&] {
                    for (const Json::Value& row : preview["rows"])
                        ztl::duplicateExpense(*repository, preview, row);
                });
                Json::Value result;
                double commitTime = microseconds(
                    [&] { result = ztl::commitExpenses(*repository, preview, all, 1, 1); });
                if (result["imported"].asInt() != importRows)
                    throw std::runtime_error("The commit did not import every row");
                removeImported();
                double insertTime = microseconds([&] { bareInsert(bare, input["rows"], 1, 3); });
                removeImported();
                std::printf("  run %d: preview %.1f ms, commit %.1f ms, bare INSERTs %.1f ms\n",
                            run + 1, previewTime / 1000.0, commitTime / 1000.0,
                            insertTime / 1000.0);
                previews.push_back(previewTime);
                commits.push_back(commitTime);
                inserts.push_back(insertTime);
                checks.push_back(checkTime);
            }
            double commit = median(commits);
            double insert = median(inserts);
            double ratio = commit / insert;
            std::printf("Medians of %d runs, %d rows each:\n", runs, importRows);
            std::printf("  preview                       %10.1f ms\n", median(previews) / 1000.0);
            std::printf("  commit                        %10.1f ms\n", commit / 1000.0);
            std::printf("  bare INSERTs, one transaction %10.1f ms\n", insert / 1000.0);
            std::printf("  commit / bare INSERTs         %10.2fx%s\n", ratio,
                        ratio <= target ? "" : "  (misses the goal of 2x)");
            std::printf("  of the commit: %d duplicate checks %.1f ms\n", importRows,
                        median(checks) / 1000.0);
            if (name != nullptr) ztl::bench::timeRow(name, commit, insert, target);
        };
        measure("The prepared ledger", "import commit of 500 rows vs bare INSERTs");
        // The same once SQLite has statistics of the indexes: without them it may pick the
        // currency index for the duplicate check, which every row of this ledger matches.
        bare.exec("ANALYZE");
        measure("The same after ANALYZE", nullptr);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "import_bench: %s\n", e.what());
        return 1;
    }
}
