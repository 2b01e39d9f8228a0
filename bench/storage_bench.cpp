// What preparation, backup download and restore cost on a large ledger, next to the sqlite3
// shell doing the same kind of work.
//
// Builds a ledger of 100,000 posted expenses (and so 100,000 balance history rows) in a
// temporary directory, then times, as the median of several runs:
// - prepareDatabase on the existing current ledger (a fresh connection each run), against
//   the shell building the reference from the schema file and running the ledger's
//   foreign-key check (the expensive part of the structural check);
// - downloadBackup, against the shell's ".backup" into a file;
// - restoreBackup of that download over the live ledger, against the shell's ".restore"
//   followed by an integrity check and the foreign-key check, as ours does.
// Each comparison runs both sides in turn and prints one line of the summary table (see
// bench/timing.h) with both medians and their ratio (ours / shell). The shell runs as a child
// process, so its figures include starting it (a few milliseconds).
//
// Usage: storage_bench [share directory]   (default: the build tree's share/zentally)
#include "bench/timing.h"
#include "core/testing.h"
#include "storage/storage.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ztl::bench::shell;
using ztl::bench::shellWord;

constexpr int expenseCount = 100000;
constexpr int runs = 5;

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

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::filesystem::path share =
            argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(ZENTALLY_SHARE_DIR);
        const std::filesystem::path schema = share / "db" / "zentally.sql";
        const ztl::fixtures::TemporaryDirectory work;
        const std::filesystem::path& directory = work.path();

        ztl::Config config;
        config.database = directory / "ledger.sqlite";
        config.share = share;

        auto ledger = ztl::openDatabase(config.database);
        ztl::prepareDatabase(*ledger, schema);
        const double building = ztl::bench::microseconds([&] { buildLedger(*ledger); }) / 1000;
        std::printf("ledger: %d expenses, %.1f MiB, built in %.0f ms\n\n", expenseCount,
                    std::filesystem::file_size(config.database) / 1048576.0, building);

        const auto [prepareOurs, prepareShell] = ztl::bench::sideBySide(
            runs,
            [&] {
                auto connection = ztl::openDatabase(config.database);
                ztl::prepareDatabase(*connection, schema);
            },
            [&] {
                shell("sqlite3 -bail :memory: " + shellWord(".read " + schema.string()) + " " +
                      shellWord("ATTACH DATABASE '" + config.database.string() + "' AS ledger") +
                      " 'PRAGMA ledger.foreign_key_check' >/dev/null");
            });
        ztl::bench::timeRow("prepare an existing ledger vs sqlite3 shell", prepareOurs,
                            prepareShell, 0);

        std::string bytes;
        const std::filesystem::path shellBackup = directory / "shell-backup.sqlite";
        const auto [downloadOurs, downloadShell] = ztl::bench::sideBySide(
            runs, [&] { bytes = ztl::downloadBackup(*ledger); },
            [&] {
                std::filesystem::remove(shellBackup);
                shell("sqlite3 -bail " + shellWord(config.database.string()) + " " +
                      shellWord(".backup '" + shellBackup.string() + "'"));
            });
        ztl::bench::timeRow("backup vs sqlite3 .backup", downloadOurs, downloadShell, 0);

        // The shell's restore followed by what ours checks besides the structure: the
        // integrity of the file and every foreign key.
        const auto [restoreOurs, restoreShell] = ztl::bench::sideBySide(
            runs, [&] { ztl::restoreBackup(config, bytes, false, [](ztl::Repository&) {}); },
            [&] {
                shell("sqlite3 -bail " + shellWord(config.database.string()) + " " +
                      shellWord(".restore '" + shellBackup.string() + "'") +
                      " 'PRAGMA integrity_check(1)' 'PRAGMA foreign_key_check' >/dev/null");
            });
        ztl::bench::timeRow("restore vs sqlite3 .restore + checks", restoreOurs, restoreShell, 0);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
