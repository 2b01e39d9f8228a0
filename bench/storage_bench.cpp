// What preparation, backup download and restore cost on a large ledger, next to the sqlite3
// shell doing the same kind of work.
//
// Builds a ledger of 100,000 posted expenses (and so 100,000 balance history rows) in a
// temporary directory, then times, as the median of several runs:
// - prepareDatabase on the existing current ledger (a fresh connection each run), against
//   the shell building the reference from the schema file and running the ledger's
//   foreign-key check (the expensive part of the structural check);
// - downloadBackup, against the shell's ".backup" into a file;
// - restoreBackup of that download over the live ledger, against the shell's ".restore".
// Each line shows both medians and their ratio (ours / shell). The shell runs as a child
// process, so its figures include starting it (a few milliseconds).
//
// Usage: storage_bench [share directory]   (default: the build tree's share/zentally)
#include "core/password.h"
#include "storage/storage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int expenseCount = 100000;
constexpr int runs = 5;

using Clock = std::chrono::steady_clock;

double milliseconds(const std::function<void()>& action) {
    const Clock::time_point start = Clock::now();
    action();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(const std::function<void()>& action) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(milliseconds(action));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("Failed: " + command);
}

// One word for /bin/sh, whatever it contains.
std::string shellWord(const std::string& text) {
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

void buildLedger(ztl::Repository& ledger) {
    const std::string password =
        "pbkdf2-sha256$" + std::string(64, 'a') + "$" + std::string(64, '0');
    ledger.begin();
    ledger.execute(
        "INSERT INTO ztl_settings(id,instance_name,lang,default_currency,theme,db_version) "
        "VALUES(1,'Bench','en',42,'light',?)",
        {ztl::currentSchemaVersion});
    ledger.execute(
        "INSERT INTO ztl_users(username,password,displayname,firstname,lastname,is_admin,id_role) "
        "VALUES('admin',?,'Admin',NULL,NULL,1,1)",
        {password});
    ledger.execute(
        "INSERT INTO ztl_accounts_current(id_user,id_currency,name,amount) VALUES(1,42,'Giro',0)",
        {});
    for (int i = 1; i <= 12; ++i) {
        ledger.execute("INSERT INTO ztl_expenses_categories(name) VALUES(?)",
                       {"Category " + std::to_string(i)});
    }
    for (int i = 0; i < expenseCount; ++i) {
        ledger.execute(
            "INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,description,"
            "amount,date) VALUES(1,42,?,?,?,?,?)",
            {1 + i % 12, "Expense " + std::to_string(i), "Bought at shop " + std::to_string(i % 97),
             1.25 + (i % 500) / 4.0, 1600000000 + 600 * i});
    }
    ledger.commit();
}

void report(const char* what, double ours, double theirs) {
    std::printf("%-34s %10.1f ms %10.1f ms %8.2f\n", what, ours, theirs, ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::filesystem::path share =
            argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(ZENTALLY_SHARE_DIR);
        const std::filesystem::path schema = share / "db" / "zentally.sql";
        const std::filesystem::path directory = std::filesystem::temp_directory_path() /
                                                ("zentally-bench-" + ztl::token().substr(0, 16));
        std::filesystem::create_directories(directory);
        struct Cleanup {
            std::filesystem::path path;
            ~Cleanup() {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        } cleanup{directory};

        ztl::Config config;
        config.database = directory / "ledger.sqlite";
        config.share = share;

        auto ledger = ztl::openDatabase(config.database);
        ztl::prepareDatabase(*ledger, schema);
        const double building = milliseconds([&] { buildLedger(*ledger); });
        std::printf("ledger: %d expenses, %.1f MiB, built in %.0f ms\n\n", expenseCount,
                    std::filesystem::file_size(config.database) / 1048576.0, building);
        std::printf("%-34s %13s %13s %8s\n", "", "zentally", "sqlite3", "ratio");

        const double prepareOurs = median([&] {
            auto connection = ztl::openDatabase(config.database);
            ztl::prepareDatabase(*connection, schema);
        });
        const double prepareShell = median([&] {
            shell("sqlite3 -bail :memory: " + shellWord(".read " + schema.string()) + " " +
                  shellWord("ATTACH DATABASE '" + config.database.string() + "' AS ledger") +
                  " 'PRAGMA ledger.foreign_key_check' >/dev/null");
        });
        report("prepareDatabase (existing ledger)", prepareOurs, prepareShell);

        std::string bytes;
        const double downloadOurs = median([&] { bytes = ztl::downloadBackup(*ledger); });
        const std::filesystem::path shellBackup = directory / "shell-backup.sqlite";
        const double downloadShell = median([&] {
            std::filesystem::remove(shellBackup);
            shell("sqlite3 -bail " + shellWord(config.database.string()) + " " +
                  shellWord(".backup '" + shellBackup.string() + "'"));
        });
        report("backup download", downloadOurs, downloadShell);

        const double restoreOurs =
            median([&] { ztl::restoreBackup(config, bytes, false, [](ztl::Repository&) {}); });
        const double restoreShell = median([&] {
            shell("sqlite3 -bail " + shellWord(config.database.string()) + " " +
                  shellWord(".restore '" + shellBackup.string() + "'"));
        });
        report("restore", restoreOurs, restoreShell);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
