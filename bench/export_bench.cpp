// What a 5000-row CSV download of expenses costs through ztl::exportData against the sqlite3
// shell writing CSV from the same statement on the same file, and what the workbook and
// bank-statement formats cost for the same rows.
//
// Builds a ledger of 5000 expenses of one current account in ten categories in a temporary
// database. The CSV export asks for every column, the three label columns included; the
// statement it hands to the repository for the rows is recorded and given to
// `sqlite3 -csv -header` unchanged (an administrator without filters binds no parameters).
// Both outputs are read completely. Prints the line of the summary table (see
// bench/timing.h; goal: at most 1.5x), then the XLSX, ODS and OFX medians of the same rows.
//
// Usage: export_bench [schema file] [sqlite3 program]
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ledger.h"
#include "bench/timing.h"
#include "core/json.h"
#include "core/testing.h"
#include "exchange/exchange.h"
#include "storage/storage.h"

namespace {

constexpr int expenseCount = 5000;
constexpr int runs = 15;
constexpr double target = 1.5;
constexpr std::int64_t day = 86400;

// Passes everything to the real repository and keeps the last query it was given.
class Recorder : public ztl::Repository {
public:
    explicit Recorder(ztl::Repository& inner) : inner_(inner) {}
    Json::Value query(const std::string& sql, const std::vector<Json::Value>& params) override {
        sql_ = sql;
        params_ = params.size();
        return inner_.query(sql, params);
    }
    std::int64_t execute(const std::string& sql, const std::vector<Json::Value>& params) override {
        return inner_.execute(sql, params);
    }
    void begin() override { inner_.begin(); }
    void commit() override { inner_.commit(); }
    void rollback() override { inner_.rollback(); }

    std::string sql_;
    std::size_t params_ = 0;

private:
    ztl::Repository& inner_;
};

void populate(ztl::Repository& db) {
    const Json::Int64 eur = 42;
    const std::int64_t first =
        static_cast<std::int64_t>(std::time(nullptr)) / day * day - 400 * day;
    db.begin();
    ztl::bench::seedOwner(db);
    for (const char* name : {"Groceries", "Housing", "Transport", "Leisure", "Health", "Gifts",
                             "Travel", "Education", "Insurance", "Other"})
        db.execute("INSERT INTO ztl_expenses_categories(name) VALUES(?)", {name});
    db.execute("INSERT INTO ztl_accounts_current(id_user,id_currency,name,amount) VALUES(1,?,?,?)",
               {eur, "Household account", 10000000.0});
    // Names and descriptions of the lengths and characters people write: commas, quotes,
    // a formula-like text now and then.
    const char* names[] = {"Weekly shop", "Rent, March", "Train \"pass\"",   "=refund",
                           "Bakery",      "Électricité", "Cinema & popcorn", "Pharmacy"};
    for (int i = 0; i < expenseCount; ++i) {
        double amount = static_cast<double>((i * 7919) % 20000) / 100.0 + 0.01;
        db.execute(
            "INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,description,amount,"
            "date) VALUES(1,?,?,?,?,?,?)",
            {eur, i % 10 + 1, names[i % 8],
             i % 3 ? Json::Value("Paid by card at the shop on the corner") : Json::Value(), amount,
             static_cast<Json::Int64>(first +
                                      static_cast<std::int64_t>(i) * 400 * day / expenseCount)});
    }
    db.commit();
}

// Runs the sqlite3 shell on `file` with the statement on its standard input; returns what it
// printed.
std::string shellCsv(const std::filesystem::path& program, const std::filesystem::path& file,
                     const std::filesystem::path& statement) {
    const std::string command =
        program.string() + " -csv -header '" + file.string() + "' < '" + statement.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("Cannot start the sqlite3 shell");
    std::string output;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    int status = pclose(pipe);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("The sqlite3 shell failed");
    return output;
}

std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::filesystem::path schema = argc > 1 ? argv[1] : ZENTALLY_SCHEMA_FILE;
        std::filesystem::path shell = argc > 2 ? argv[2] : ZENTALLY_SQLITE3_SHELL;
        const ztl::fixtures::TemporaryDirectory directory;
        std::filesystem::path file = directory / "ledger.sqlite";
        std::filesystem::path statement = directory / "export.sql";

        {
            auto repository = ztl::openDatabase(file);
            ztl::prepareDatabase(*repository, schema);
            populate(*repository);
        }
        auto repository = ztl::openDatabase(file);
        auto request = [](const char* format) {
            Json::Value input(Json::objectValue);
            input["dataset"] = "expenses";
            input["format"] = format;
            if (std::string(format) == "ofx") input["filters"]["id_account"] = 1;
            return input;
        };
        auto download = [&](const char* format) {
            return ztl::exportData(*repository, request(format), true, 1, 1);
        };

        // The rows statement of the CSV export, as the repository sees it.
        Recorder recorder(*repository);
        const ztl::Response csv = ztl::exportData(recorder, request("csv"), true, 1, 1);
        if (recorder.params_ != 0) throw std::runtime_error("The rows statement binds parameters");
        std::ofstream(statement) << recorder.sql_ << ";\n";
        const std::string shellOutput = shellCsv(shell, file, statement);
        if (lines(csv.body) != expenseCount + 1 || lines(shellOutput) < expenseCount + 1)
            throw std::runtime_error("The two CSV files do not hold 5000 rows each");
        std::printf("Rows statement: %s\n", recorder.sql_.c_str());
        std::printf("CSV sizes: exportData %zu bytes, sqlite3 shell %zu bytes\n", csv.body.size(),
                    shellOutput.size());

        const auto [csvMedian, shellMedian] = ztl::bench::sideBySide(
            runs,
            [&] {
                if (download("csv").body.empty()) throw std::runtime_error("Empty CSV");
            },
            [&] {
                if (shellCsv(shell, file, statement).empty())
                    throw std::runtime_error("Empty shell CSV");
            });
        ztl::bench::timeRow("CSV export of 5000 rows vs sqlite3 -csv", csvMedian, shellMedian,
                            target);
        for (const char* format : {"xlsx", "ods", "ofx"}) {
            std::size_t size = 0;
            const double taken =
                ztl::bench::medianMicroseconds(runs, [&] { size = download(format).body.size(); });
            std::printf("%-26s %12.2f ms (%zu bytes)\n",
                        (std::string(format) + " through exportData").c_str(), taken / 1000, size);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "export_bench: %s\n", error.what());
        return 1;
    }
}
