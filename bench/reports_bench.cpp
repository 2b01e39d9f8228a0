// How much the reports cost over their bare statements, and what one report costs over HTTP.
//
// Builds a ledger of 100,000 expenses, 20,000 income entries, 2,000 planned entries, 5,000
// transfers, 500 debts, 24 accounts (16 current, 4 savings, 4 credit, in two currencies) and a
// yearly budget per category and currency over five years in a temporary database. Each report
// runs through ztl::report; the statement and parameters it hands to the repository are recorded
// once and then run straight on SQLite on a second connection, reading every column of every
// row. Prints the medians and their ratio per report (goal: at most 1.2x). Then starts the real
// server on that ledger, signs in and prints the median HTTP round trip of the spending report
// for one year.
//
// Usage: reports_bench [schema file] [zentally program] [share directory]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ledger.h"
#include "bench/server.h"
#include "bench/timing.h"
#include "core/json.h"
#include "core/testing.h"
#include "records/records.h"
#include "reports/reports.h"
#include "server/test_client.h"
#include "storage/storage.h"

namespace {

constexpr int currentAccounts = 16;
constexpr int savingsAccounts = 4;
constexpr int creditAccounts = 4;
constexpr int transferCount = 5000;
constexpr int debtCount = 500;
constexpr int expenseCount = 100000;
constexpr int incomeCount = 20000;
constexpr int plannedCount = 2000;
constexpr int runs = 11;
constexpr double target = 1.2;
constexpr std::int64_t day = 86400;
constexpr std::int64_t years = 5;

using ztl::bench::Clock;

double medianMicroseconds(const std::function<void()>& work) {
    return ztl::bench::medianMicroseconds(runs, work);
}

// Passes everything to the real repository and keeps the last query it was given.
class Recorder : public ztl::Repository {
public:
    explicit Recorder(ztl::Repository& inner) : inner_(inner) {}
    Json::Value query(const std::string& sql, const std::vector<Json::Value>& params) override {
        sql_ = sql;
        params_ = params;
        return inner_.query(sql, params);
    }
    std::int64_t execute(const std::string& sql, const std::vector<Json::Value>& params) override {
        return inner_.execute(sql, params);
    }
    void begin() override { inner_.begin(); }
    void commit() override { inner_.commit(); }
    void rollback() override { inner_.rollback(); }

    std::string sql_;
    std::vector<Json::Value> params_;

private:
    ztl::Repository& inner_;
};

std::int64_t startOfToday() { return static_cast<std::int64_t>(std::time(nullptr)) / day * day; }

void populate(ztl::Repository& db, std::int64_t first) {
    const std::int64_t span = years * 365 * day;
    const Json::Int64 eur = 42;
    const Json::Int64 usd = 140;
    db.begin();
    ztl::bench::seedOwner(db);
    for (const char* name : {"Groceries", "Housing", "Transport", "Leisure", "Health", "Gifts",
                             "Travel", "Education", "Insurance", "Other"})
        db.execute("INSERT INTO ztl_expenses_categories(name) VALUES(?)", {name});
    // A budget for each category, changed once a year, in both currencies.
    for (int category = 1; category <= 10; ++category)
        for (std::int64_t year = 0; year < years; ++year)
            for (const Json::Int64 currency : {eur, usd})
                db.execute(
                    "INSERT INTO ztl_budgets(id_category,id_currency,amount,date) VALUES(?,?,?,?)",
                    {category, currency, 100.0 * category + year, first + year * 365 * day});
    // Every fourth current account and every other savings account is in dollars.
    auto currencyOf = [&](int account) { return account % 4 == 0 ? usd : eur; };
    for (int a = 1; a <= currentAccounts; ++a)
        db.execute(
            "INSERT INTO ztl_accounts_current(id_user,id_currency,name,amount) VALUES(1,?,?,?)",
            {currencyOf(a), "Current " + std::to_string(a), 10000000.0});
    for (int a = 1; a <= savingsAccounts; ++a)
        db.execute(
            "INSERT INTO ztl_accounts_savings(id_user,id_currency,name,amount) VALUES(1,?,?,?)",
            {a % 2 ? eur : usd, "Savings " + std::to_string(a), 50000.0 * a});
    for (int a = 1; a <= creditAccounts; ++a)
        db.execute(
            "INSERT INTO ztl_accounts_credit(id_user,id_currency,id_current_account,name,amount) "
            "VALUES(1,?,?,?,?)",
            {a % 2 ? eur : usd, a % 2 ? 1 : 4, "Card " + std::to_string(a), -500.0 * a});
    // Transfers from the current accounts to savings and credit accounts of their currency,
    // and back now and then; the balances stand as they are (nothing posts them here).
    for (int i = 0; i < transferCount; ++i) {
        int account = i % currentAccounts + 1;
        // Savings and cards 1 and 3 are in euros, 2 and 4 in dollars.
        int other = (currencyOf(account) == usd ? 2 : 1) + 2 * (i / 3 % 2);
        const char* target = i % 3 ? "id_to_savings" : "id_to_credit";
        db.execute(std::string("INSERT INTO ztl_transfers(id_account,") + target +
                       ",direction,name,amount,date) VALUES(?,?,?,?,?,?)",
                   {account, other, i % 5 ? "out" : "in", "Transfer", 50.0 + i % 300,
                    static_cast<Json::Int64>(first +
                                             static_cast<std::int64_t>(i) * span / transferCount)});
    }
    for (int i = 0; i < debtCount; ++i)
        db.execute(
            "INSERT INTO ztl_debts(id_account,name,amount,date,status) VALUES(?,?,?,?,?)",
            {i % currentAccounts + 1, "Loan", 1000.0 + i,
             static_cast<Json::Int64>(first + static_cast<std::int64_t>(i) * span / debtCount),
             i % 3 ? 0 : 1});
    for (int i = 0; i < expenseCount; ++i) {
        int account = i % currentAccounts + 1;
        double amount = static_cast<double>((i * 7919) % 20000) / 100.0 + 0.01;
        db.execute(
            "INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,amount,date) "
            "VALUES(?,?,?,?,?,?)",
            {account, currencyOf(account), i % 10 + 1, "Expense", amount,
             static_cast<Json::Int64>(first + static_cast<std::int64_t>(i) * span / expenseCount)});
    }
    for (int i = 0; i < incomeCount; ++i)
        db.execute(
            "INSERT INTO ztl_income(id_account,name,amount,date) VALUES(?,?,?,?)",
            {i % currentAccounts + 1, "Income", 1500.0 + i % 700,
             static_cast<Json::Int64>(first + static_cast<std::int64_t>(i) * span / incomeCount)});
    // Planned entries over the two years from today, half income, half expenses.
    const std::int64_t today = startOfToday();
    for (int i = 0; i < plannedCount; ++i) {
        int account = i % currentAccounts + 1;
        Json::Int64 date = today + day + static_cast<std::int64_t>(i / 2) * 730 * day / 1000;
        if (i % 2)
            db.execute(
                "INSERT INTO ztl_income_planned(id_account,name,amount,date,status) "
                "VALUES(?,?,?,?,0)",
                {account, "Planned income", 800.0, date});
        else
            db.execute(
                "INSERT INTO ztl_expenses_planned(id_account,id_currency,name,amount,date,status) "
                "VALUES(?,?,?,?,?,0)",
                {account, currencyOf(account), "Planned expense", 120.0, date});
    }
    // The posting triggers date every balance change now; spread them over the five years
    // as a ledger kept over that time would have them.
    Json::Value count = ztl::single(
        db.query("SELECT count(*) AS n, min(id) AS low FROM ztl_account_history_current", {}));
    db.execute("UPDATE ztl_account_history_current SET date=?+(id-?)*?/?",
               {static_cast<Json::Int64>(first), count["low"], static_cast<Json::Int64>(span),
                count["n"]});
    db.commit();
}

// --- the HTTP round trip ---

double httpRoundTrip(const std::filesystem::path& program, const std::filesystem::path& share,
                     const std::filesystem::path& directory, const std::filesystem::path& file,
                     std::int64_t from, std::int64_t to) {
    const std::uint16_t port = ztl::client::freePort();
    const std::filesystem::path config = directory / "config.yaml";
    ztl::bench::writeConfig(config, port, file, share);
    ztl::bench::RunningServer server(program, config);
    const ztl::client::Browser browser =
        ztl::client::signIn(port, ztl::bench::ownerName, ztl::bench::ownerPassword);
    const std::string target =
        "/api/v1/reports/spending?from=" + std::to_string(from) + "&to=" + std::to_string(to);
    const ztl::client::Reply first = ztl::client::call(port, &browser, "GET", target);
    if (first.status != 200)
        throw std::runtime_error("The spending report failed: " + first.body.substr(0, 200));
    return medianMicroseconds([&] { ztl::client::call(port, &browser, "GET", target); });
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::filesystem::path schema = argc > 1 ? argv[1] : ZENTALLY_SCHEMA_FILE;
        std::filesystem::path program = argc > 2 ? argv[2] : ZENTALLY_PROGRAM;
        std::filesystem::path share = argc > 3 ? argv[3] : ZENTALLY_SHARE_DIR;
        const ztl::fixtures::TemporaryDirectory work;
        const std::filesystem::path& directory = work.path();
        std::filesystem::path file = directory / "ledger.sqlite";

        const std::int64_t first = startOfToday() - years * 365 * day;
        const std::int64_t yearAgo = startOfToday() - 365 * day;
        {
            auto repository = ztl::openDatabase(file);
            ztl::prepareDatabase(*repository, schema);
            auto built = Clock::now();
            populate(*repository, first);
            std::printf(
                "Ledger of %d expenses, %d income and %d planned entries, %d transfers and %d "
                "debts over %d accounts and %lld years built in %.1f s\n",
                expenseCount, incomeCount, plannedCount, transferCount, debtCount,
                currentAccounts + savingsAccounts + creditAccounts, static_cast<long long>(years),
                std::chrono::duration<double>(Clock::now() - built).count());
        }

        struct Case {
            const char* report;
            std::map<std::string, std::string> filters;
        };
        const std::string from = std::to_string(yearAgo);
        const std::string to = std::to_string(startOfToday() + day - 1);
        const std::vector<Case> cases = {
            {"expense-categories", {}},
            {"spending", {{"from", from}, {"to", to}}},
            {"estimates", {{"from", from}, {"to", std::to_string(startOfToday() + 365 * day)}}},
            {"balances", {{"account_type", "current"}, {"id_account", "7"}, {"from", from}}},
            {"booked-balances",
             {{"account_type", "current"}, {"id_account", "7"}, {"from", from}, {"to", to}}},
            {"net-worth", {{"from", from}, {"to", to}}},
            {"currencies", {}},
            {"budget", {{"month", std::to_string(startOfToday())}, {"id_currency", "42"}}},
            {"balance-projection", {}},
            {"fund-distribution", {}},
        };

        auto repository = ztl::openDatabase(file);
        ztl::bench::Bare bare(file);
        bool allMet = true;
        std::vector<std::string> notes;
        std::printf("%-20s %7s %12s %12s %8s\n", "report", "rows", "report us", "bare us", "ratio");
        for (const Case& c : cases) {
            Recorder recorder(*repository);
            Json::Value answer = ztl::report(recorder, c.report, c.filters, 1, 1);
            int rows = bare.run(recorder.sql_, recorder.params_);
            if (static_cast<int>(answer["items"].size()) != rows)
                throw std::runtime_error(std::string("Row counts differ for ") + c.report);
            auto [reported, direct] = ztl::bench::sideBySide(
                runs, [&] { ztl::reportText(*repository, c.report, c.filters, 1, 1); },
                [&] { bare.run(recorder.sql_, recorder.params_); });
            double ratio = reported / direct;
            allMet = allMet && ratio <= target;
            std::printf("%-20s %7d %12.1f %12.1f %7.2fx%s\n", c.report, rows, reported, direct,
                        ratio, ratio <= target ? "" : "  (misses 1.2x)");
            ztl::bench::timeRow(std::string("report: ") + c.report, reported, direct, target);
            // Where the difference goes: the same statement through the repository, which
            // turns every row into a JSON object, against building the statement in report.
            auto [viaRepository, again] = ztl::bench::sideBySide(
                runs, [&] { repository->query(recorder.sql_, recorder.params_); },
                [&] { bare.run(recorder.sql_, recorder.params_); });
            char line[200];
            std::snprintf(line, sizeof line,
                          "%-20s statement via the repository %.1f us, bare %.1f us (%.2fx)",
                          c.report, viaRepository, again, viaRepository / again);
            notes.emplace_back(line);
        }
        std::printf("Breakdown (medians):\n");
        for (const std::string& note : notes) std::printf("  %s\n", note.c_str());
        std::printf("%s\n", allMet ? "Every report within 1.2x of its bare statement"
                                   : "Some reports miss 1.2x of their bare statement");

        double http =
            httpRoundTrip(program, share, directory, file, yearAgo, startOfToday() + day - 1);
        std::printf("HTTP round trip of the spending report for one year: %.1f ms (median of %d)\n",
                    http / 1000.0, runs);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "reports_bench: %s\n", e.what());
        return 1;
    }
}
