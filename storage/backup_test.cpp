#include "core/error.h"
#include "core/file.h"
#include "platform/platform.h"
#include "storage/schema.h"
#include "storage/schema_versions.h"
#include "storage/sqlite.h"
#include "storage/storage.h"
#include "storage/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

namespace ztl {
namespace {

using storage::Sqlite;

using fixtures::errorOf;

// Points the system's temporary directory at a private, empty one for the test, so that a
// work directory left behind shows.
class PrivateTemporaryDirectory {
public:
    PrivateTemporaryDirectory() : path_(outer_ / "tmp") {
        std::filesystem::create_directories(path_);
        if (const char* old = std::getenv("TMPDIR")) previous_ = old;
        setenv("TMPDIR", path_.c_str(), 1);
    }
    ~PrivateTemporaryDirectory() {
        if (previous_) {
            setenv("TMPDIR", previous_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    bool empty() const { return std::filesystem::is_empty(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    // Declared before path_, which is built from it. It is also destroyed after the destructor's
    // body, so TMPDIR has left the directory by the time that disappears.
    fixtures::TemporaryDirectory outer_;
    std::filesystem::path path_;
    std::optional<std::string> previous_;
};

class BackupTest : public ::testing::Test {
protected:
    BackupTest() {
        // The database gets a folder to itself, so that tests can count the files there and notice
        // a leftover.
        config.database = ledgers / "data" / "zentally.sqlite";
        // restoreBackup looks for the schema at db/zentally.sql below this directory.
        config.share = fixtures::shareDirectory();
        live = openDatabase(config.database);
        prepareDatabase(*live, fixtures::schemaPath());
    }

    // An installed ledger with accounts, postings (and so history), a plugin, and counters
    // beyond the highest ids.
    void fill(Repository& database) {
        fixtures::install(database);
        for (const char* sql : {
                 "INSERT INTO ztl_users(username,password,id_role) VALUES('anna','x',2)",
                 "INSERT INTO ztl_accounts_current(id,id_user,id_currency,name,amount) "
                 "VALUES(1,1,42,'Giro',100),(2,2,140,'Dollars',5)",
                 "INSERT INTO ztl_accounts_savings(id,id_user,id_currency,name,amount) "
                 "VALUES(1,2,42,'Reserve',500)",
                 "INSERT INTO ztl_expenses_categories(id,name) VALUES(3,'Food')",
                 "INSERT INTO ztl_income(id_account,name,amount,date) VALUES(1,'Salary',1000,10)",
                 "INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,amount,date) "
                 "VALUES(1,42,3,'Bread',2.5,20)",
                 "INSERT INTO ztl_expenses(id_account,id_currency,name,amount,date) "
                 "VALUES(2,140,'Coffee',1,30)",
                 "UPDATE ztl_accounts_savings SET amount=600",
                 "UPDATE ztl_accounts_savings SET amount=700",
                 "DELETE FROM ztl_account_history_savings WHERE amount=700",
                 "INSERT INTO ztl_plugins(name,path,enabled) VALUES('Charts','charts',1)",
                 // The history of changes, a deleted expense in the trash among them.
                 "INSERT INTO "
                 "ztl_changes(changed_at,changed_by,changed_by_name,record_type,record_id,"
                 "action,before_row,after_row) VALUES(40,2,'anna','expenses',3,'delete',"
                 "'{\"id\":3,\"name\":\"Tea\"}',NULL),(41,1,'Ada','expense-categories',3,'create',"
                 "NULL,'{\"id\":3,\"name\":\"Food\"}')",
             }) {
            database.execute(sql, {});
        }
    }

    // The valid backup of a filled ledger of its own, changed by `change` (foreign keys off).
    std::string backupWith(const std::function<void(Sqlite&)>& change) {
        // The name is reused by every call, so an earlier file is removed first; otherwise fill
        // would meet its own rows.
        const std::filesystem::path file = ledgers / "changed.sqlite";
        std::filesystem::remove(file);
        {
            // The inner block closes the connection before the file is read, so the bytes are
            // complete.
            Sqlite database(file);
            prepareDatabase(database, fixtures::schemaPath());
            fill(database);
            // Lets a change plant a broken reference, such as a category 99 that does not exist,
            // which SQLite would otherwise reject here.
            database.execute("PRAGMA foreign_keys=OFF", {});
            change(database);
        }
        std::string bytes = readFile(file);
        std::filesystem::remove(file);
        return bytes;
    }

    void restore(const std::string& bytes, bool setup = false) {
        // The callback does nothing but must be there: calling an empty std::function throws and
        // would roll the restore back.
        restoreBackup(config, bytes, setup, [](Repository&) {});
    }

    // Declared before live, so the connection is closed before its directory is removed.
    fixtures::TemporaryDirectory ledgers;
    Config config;
    std::unique_ptr<Repository> live;  // the application's own connection
    // Declared last, so TMPDIR changes after ledgers has been created, and nothing of the
    // fixture's can land in the directory that must stay empty.
    PrivateTemporaryDirectory temporary;
};

TEST_F(BackupTest, DownloadIsTheWholeDatabase) {
    fill(*live);
    const std::string bytes = downloadBackup(*live);
    EXPECT_EQ(bytes.compare(0, 16, std::string("SQLite format 3\0", 16)), 0);
    // Opening the bytes as a database of their own shows that the download needs no other file
    // beside it.
    fixtures::writeText(ledgers / "copy.sqlite", bytes);
    Sqlite copy(ledgers / "copy.sqlite");
    EXPECT_EQ(fixtures::dump(copy), fixtures::dump(*live));
    EXPECT_TRUE(temporary.empty());
}

TEST_F(BackupTest, RestoreBringsBackEveryRowIdBalanceAndCounter) {
    fill(*live);
    const std::string bytes = downloadBackup(*live);
    const Json::Value saved = fixtures::dump(*live);

    const std::int64_t savingsCounter =
        live->query("SELECT seq FROM sqlite_sequence WHERE name='ztl_account_history_savings'",
                    {})[0]["seq"]
            .asInt64();
    ASSERT_GT(savingsCounter,
              live->query("SELECT max(id) AS id FROM ztl_account_history_savings", {})[0]["id"]
                  .asInt64());

    // Meanwhile the ledger moves on.
    for (const char* sql : {
             "INSERT INTO ztl_expenses(id_account,id_currency,name,amount,date) "
             "VALUES(1,42,'Later',40,50)",
             "DELETE FROM ztl_expenses WHERE name='Coffee'",
             "UPDATE ztl_users SET displayname='Changed'",
             "INSERT INTO ztl_banks(name) VALUES('New bank')",
             "DELETE FROM ztl_plugins",
             "DELETE FROM ztl_changes WHERE id=1",
             "INSERT INTO ztl_changes(changed_at,changed_by,changed_by_name,record_type,record_id,"
             "action) VALUES(60,1,'Ada','expenses',2,'delete')",
         }) {
        live->execute(sql, {});
    }

    int calls = 0;
    restoreBackup(config, bytes, false, [&](Repository& restored) {
        ++calls;
        // Inside the restore's transaction, with the restored rows.
        EXPECT_EQ(restored.query("SELECT count(*) AS n FROM ztl_expenses", {})[0]["n"], 2);
        EXPECT_THROW(restored.begin(), std::runtime_error);
    });
    EXPECT_EQ(calls, 1);
    // The application's connection sees exactly the saved ledger: rows, ids, balances,
    // history (no new rows), counters and the four triggers.
    EXPECT_EQ(fixtures::dump(*live), saved);
    EXPECT_TRUE(temporary.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config.database.parent_path()),
                            std::filesystem::directory_iterator()),
              1);

    // Postings work again and history counters continue after the saved ones.
    live->execute("UPDATE ztl_accounts_savings SET amount=800", {});
    EXPECT_EQ(live->query("SELECT max(id) AS id FROM ztl_account_history_savings", {})[0]["id"],
              savingsCounter + 1);
    live->execute(
        "INSERT INTO ztl_expenses(id_account,id_currency,name,amount,date) VALUES(1,42,'x',7.5,0)",
        {});
    EXPECT_EQ(live->query("SELECT amount FROM ztl_accounts_current WHERE id=1", {})[0]["amount"],
              1090.0);
}

TEST_F(BackupTest, CallbackWritesAreCommittedWithTheRestore) {
    fill(*live);
    const std::string bytes = downloadBackup(*live);
    // Empties the live table, so the two rows expected at the end are the restored Charts and the
    // callback's Map.
    live->execute("DELETE FROM ztl_plugins", {});
    restoreBackup(config, bytes, false, [](Repository& restored) {
        restored.execute("INSERT INTO ztl_plugins(name,path,enabled) VALUES('Map','map',0)", {});
    });
    EXPECT_EQ(live->query("SELECT path FROM ztl_plugins ORDER BY id", {}).size(), 2u);
}

TEST_F(BackupTest, RefusedUploadsChangeNothing) {
    fill(*live);
    const std::string valid = downloadBackup(*live);
    live->execute("INSERT INTO ztl_banks(name) VALUES('Only live')", {});
    const Json::Value saved = fixtures::dump(*live);

    std::string corrupted = valid;
    for (std::size_t i = 2 * 4096; i < corrupted.size(); i += 4096) {
        corrupted.replace(i + 8, 64, 64, '\x7f');  // b-tree page headers and cell pointers
    }
    struct Case {
        const char* name;
        std::string bytes;
        std::pair<std::string, int> expected;
    };
    const std::pair<std::string, int> invalid("invalid_backup", 422);
    const Case cases[] = {
        {"99 bytes", valid.substr(0, 99), invalid},
        {"empty", "", invalid},
        {"other signature", "SQLite format 2" + valid.substr(15), invalid},
        {"text file", std::string(200, 'x'), invalid},
        {"bytes appended", valid + "trailing bytes", invalid},
        {"a page appended", valid + std::string(4096, '\0'), invalid},
        {"truncated", valid.substr(0, valid.size() - 4096), invalid},
        {"corrupted pages", corrupted, invalid},
        {"a view",
         backupWith([](Sqlite& d) { d.execute("CREATE VIEW v AS SELECT * FROM ztl_users", {}); }),
         invalid},
        {"a virtual table",
         backupWith([](Sqlite& d) { d.execute("CREATE VIRTUAL TABLE v USING fts5(a)", {}); }),
         invalid},
        {"a foreign trigger", backupWith([](Sqlite& d) {
             d.execute("CREATE TRIGGER spy AFTER INSERT ON ztl_users BEGIN SELECT 1; END", {});
         }),
         invalid},
        {"a changed posting trigger", backupWith([](Sqlite& d) {
             d.execute("DROP TRIGGER ztl_post_expense", {});
             d.execute(
                 "CREATE TRIGGER ztl_post_expense AFTER INSERT ON ztl_expenses BEGIN SELECT 1; "
                 "END",
                 {});
         }),
         invalid},
        {"no settings row",
         backupWith([](Sqlite& d) { d.execute("DELETE FROM ztl_settings", {}); }), invalid},
        {"no usable administrator", backupWith([](Sqlite& d) {
             d.execute("UPDATE ztl_users SET password='secret' WHERE id_role=1", {});
         }),
         invalid},
        {"an extra table",
         backupWith([](Sqlite& d) { d.execute("CREATE TABLE ztl_extra (id INTEGER)", {}); }),
         invalid},
        {"a foreign-key violation",
         backupWith([](Sqlite& d) { d.execute("UPDATE ztl_expenses SET id_category=99", {}); }),
         invalid},
        {"an unknown version", backupWith([](Sqlite& d) {
             d.execute("UPDATE ztl_settings SET db_version=?",
                       {std::string(currentSchemaVersion) + ".1"});
         }),
         invalid},
        {"beyond 64 MiB", std::string(backupLimit + 1, '\0'), {"backup_limit", 413}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf([&] { restore(c.bytes); }), c.expected);
        EXPECT_EQ(fixtures::dump(*live), saved);
        EXPECT_TRUE(temporary.empty());
    }
}

// Files that only look like a backup of this program, each made here from a valid one.
TEST_F(BackupTest, HostileFilesAreRefusedAndChangeNothing) {
    fill(*live);
    const std::string valid = downloadBackup(*live);
    live->execute("INSERT INTO ztl_banks(name) VALUES('Only live')", {});
    const Json::Value saved = fixtures::dump(*live);

    // The header's big-endian fields: page size at 16, the journal versions at 18 and 19,
    // the page count at 28.
    auto patched = [&](std::size_t at, std::string bytes) {
        std::string file = valid;
        // Replaces as many bytes as it is given, so the file keeps its size and just the header
        // field differs.
        file.replace(at, bytes.size(), bytes);
        return file;
    };
    // A ledger in write-ahead-log mode whose newest rows are still in its log: the main file
    // alone is a complete ledger of an older moment, which a restore must not take for the
    // current one.
    std::string walOnly;
    {
        const std::filesystem::path file = ledgers / "wal.sqlite";
        Sqlite database(file);
        prepareDatabase(database, fixtures::schemaPath());
        fill(database);
        // Switched after filling, so the rows so far are in the main file. With automatic
        // checkpoints off, the bank inserted next stays in the log.
        database.query("PRAGMA journal_mode=WAL", {});
        database.query("PRAGMA wal_autocheckpoint=0", {});
        database.execute("INSERT INTO ztl_banks(name) VALUES('Only in the log')", {});
        // Read while the connection is still open: closing the last one would move the log's rows
        // into the main file and delete the log.
        walOnly = readFile(file);
        ASSERT_TRUE(std::filesystem::exists(ledgers / "wal.sqlite-wal"));
    }
    const std::string columnAdded = backupWith(
        [](Sqlite& d) { d.execute("ALTER TABLE ztl_expenses ADD COLUMN note TEXT", {}); });
    const std::string constraintDropped = backupWith([](Sqlite& d) {
        // Permits editing the stored table definition as text. The rows remain valid, so a check
        // of the data alone would not notice the lost constraint.
        d.execute("PRAGMA writable_schema=ON", {});
        d.execute(
            "UPDATE sqlite_schema SET sql=replace(sql,'name TEXT NOT NULL','name TEXT') "
            "WHERE name='ztl_banks'",
            {});
    });
    const std::string triggerRewritten = backupWith([](Sqlite& d) {
        // RAISE(IGNORE) drops the offending statement silently where RAISE(ABORT) reports an
        // error. The trigger's name is unchanged, so its text has to be compared.
        d.execute("PRAGMA writable_schema=ON", {});
        d.execute(
            "UPDATE sqlite_schema SET sql=replace(sql,'RAISE(ABORT','RAISE(IGNORE') "
            "WHERE name='ztl_post_expense'",
            {});
    });
    const std::pair<std::string, int> invalid("invalid_backup", 422);
    // The patched fields are big-endian: 02 00 claims pages of 512 bytes, 03 00 claims 768, which
    // is not a power of two, and 00 10 00 00 claims 1,048,576 pages. The header-only file has
    // exactly the 100 bytes required, so it gets past the length and signature checks and must
    // fail as a database.
    const std::pair<std::string, std::string> cases[] = {
        {"a smaller page size in the header", patched(16, std::string("\x02\x00", 2))},
        {"an impossible page size", patched(16, std::string("\x03\x00", 2))},
        {"more pages than the file holds", patched(28, std::string("\x00\x10\x00\x00", 4))},
        {"write-ahead-log versions", patched(18, std::string("\x02\x02", 2))},
        {"rows left in a write-ahead log", walOnly},
        {"a column added", columnAdded},
        {"a constraint dropped", constraintDropped},
        {"a posting trigger that ignores its checks", triggerRewritten},
        {"not SQLite", std::string("PK\x03\x04") + std::string(4096, 'z')},
        {"only the header", valid.substr(0, 100)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorOf([&] { restore(bytes); }), invalid);
        EXPECT_EQ(fixtures::dump(*live), saved);
        EXPECT_TRUE(temporary.empty());
    }
    // What was refused was the file, not restoring as such.
    restore(valid);
    // The row that existed in the live ledger alone is gone, so the valid file really was
    // restored.
    EXPECT_TRUE(live->query("SELECT 1 FROM ztl_banks WHERE name='Only live'", {}).empty());
}

TEST_F(BackupTest, ABackupWhosePagesDisagreeIsRefusedThoughItsStructurePasses) {
    fill(*live);
    const std::string valid = downloadBackup(*live);
    live->execute("INSERT INTO ztl_banks(name) VALUES('Only live')", {});
    const Json::Value saved = fixtures::dump(*live);

    // One user's name changed on the table's page but not in its unique index: every row
    // reads, the schema, keys and administrator are as they were, and only the integrity
    // check finds the index that disagrees with its table.
    std::string damaged = valid;
    {
        fixtures::writeText(ledgers / "probe.sqlite", valid);
        Sqlite probe(ledgers / "probe.sqlite");
        const std::size_t pageSize = probe.query("PRAGMA page_size", {})[0]["page_size"].asUInt64();
        const std::size_t root =
            probe
                .query("SELECT rootpage FROM sqlite_schema WHERE name='ztl_users'",
                       {})[0]["rootpage"]
                .asUInt64();
        // SQLite numbers pages from 1, so root page 3 with 4096-byte pages would start at byte
        // 8192.
        const std::size_t page = (root - 1) * pageSize;
        // Searches the table's root page alone, which works while the few users fit on it; the
        // position found is relative to that page.
        const std::size_t at = damaged.substr(page, pageSize).find("anna");
        ASSERT_NE(at, std::string::npos);
        // The new name has the same length, so record sizes and cell positions on the page stay
        // correct.
        damaged.replace(page + at, 4, "anny");
    }
    fixtures::writeText(ledgers / "damaged.sqlite", damaged);
    {
        Sqlite copy(ledgers / "damaged.sqlite");
        // quick_check does not compare index entries with the table's rows, so it passes this
        // file; the full integrity_check below does and must object.
        EXPECT_EQ(copy.query("PRAGMA quick_check", {})[0]["quick_check"], "ok");
        EXPECT_TRUE(copy.query("PRAGMA foreign_key_check", {}).empty());
        // NOT INDEXED forces a scan of the table. Through the unique index, which still holds the
        // old name, the changed one would not be found.
        EXPECT_EQ(
            copy.query("SELECT count(*) AS n FROM ztl_users NOT INDEXED WHERE username='anny'",
                       {})[0]["n"],
            1);
        EXPECT_NE(copy.query("PRAGMA integrity_check", {})[0]["integrity_check"], "ok");
    }

    EXPECT_EQ(errorOf([&] { restore(damaged); }),
              (std::pair<std::string, int>("invalid_backup", 422)));
    EXPECT_EQ(fixtures::dump(*live), saved);
    EXPECT_TRUE(temporary.empty());
}

TEST_F(BackupTest, AFailingCallbackRollsTheRestoreBack) {
    fill(*live);
    const std::string bytes = downloadBackup(*live);
    live->execute("INSERT INTO ztl_banks(name) VALUES('Only live')", {});
    const Json::Value saved = fixtures::dump(*live);

    EXPECT_EQ(errorOf([&] {
                  // The callback writes before it throws, so the rollback has to undo its row as
                  // well as the restored ones.
                  restoreBackup(config, bytes, false, [](Repository& restored) {
                      restored.execute("INSERT INTO ztl_banks(name) VALUES('From callback')", {});
                      throw std::runtime_error("Callback failed");
                  });
              }),
              (std::pair<std::string, int>("not ztl::Error: Callback failed", 0)));
    EXPECT_EQ(fixtures::dump(*live), saved);
    EXPECT_TRUE(temporary.empty());

    // An empty callback fails when it is called, by which time the rows have been replaced but not
    // committed, so this too tests the rollback.
    EXPECT_THROW(restoreBackup(config, bytes, false, RestoreCallback()), std::bad_function_call);
    EXPECT_EQ(fixtures::dump(*live), saved);
    EXPECT_TRUE(temporary.empty());
}

TEST_F(BackupTest, SetupTimeRestoreNeverOverwritesAnInstalledLedger) {
    // A separate ledger supplies the backup, because the live one must still be uninstalled for
    // the first restore.
    Sqlite source(ledgers / "source.sqlite");
    prepareDatabase(source, fixtures::schemaPath());
    fill(source);
    const std::string bytes = downloadBackup(source);

    // Setup state: the restore installs the instance.
    EXPECT_FALSE(initialized(*live));
    restore(bytes, true);
    EXPECT_TRUE(initialized(*live));
    EXPECT_EQ(fixtures::dump(*live), fixtures::dump(source));

    // Installed meanwhile: refused, unchanged.
    live->execute("UPDATE ztl_settings SET instance_name='Mine'", {});
    const Json::Value saved = fixtures::dump(*live);
    // The upload is as valid as before. What refuses it is the check at the start of the restore's
    // transaction, which finds the live ledger already installed.
    EXPECT_EQ(errorOf([&] { restore(bytes, true); }),
              (std::pair<std::string, int>("constraint", 409)));
    EXPECT_EQ(fixtures::dump(*live), saved);
    EXPECT_TRUE(temporary.empty());
    // From the settings page the same upload is accepted.
    restore(bytes, false);
    // Equal dumps mean that the instance name set above has been overwritten, which is permitted
    // outside setup.
    EXPECT_EQ(fixtures::dump(*live), fixtures::dump(source));
}

TEST_F(BackupTest, AnOlderBackupIsMigratedOnTheCopyOnly) {
    const std::filesystem::path old = ledgers / "old.sqlite";
    {
        Sqlite database(old);
        prepareDatabase(database, fixtures::schemaPath());
        fixtures::install(database, "0.7.2");
        database.execute(
            "INSERT INTO ztl_accounts_current(id,id_user,id_currency,name,amount) "
            "VALUES(1,1,42,'Giro',0)",
            {});
        fixtures::downgrade(database, "0.7.2");
        database.execute(
            "INSERT INTO ztl_income(id_account,name,amount,status,date) VALUES(1,'Salary',9,1,5)",
            {});
    }
    const std::string bytes = readFile(old);
    restore(bytes);

    EXPECT_EQ(live->query("SELECT db_version FROM ztl_settings", {})[0]["db_version"],
              currentSchemaVersion);
    const Json::Value income = live->query("SELECT * FROM ztl_income", {});
    ASSERT_EQ(income.size(), 1u);
    EXPECT_FALSE(income[0].isMember("status"));
    EXPECT_EQ(live->query("SELECT amount FROM ztl_accounts_current", {})[0]["amount"], 9.0);
    // The uploaded file and its pre-migration copy stayed in the work directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config.database.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_TRUE(temporary.empty());
    // The live ledger was never migrated in place: it passes as current.
    prepareDatabase(*live, fixtures::schemaPath());
}

// Every file a restore writes holds the whole ledger: the work folder and everything in it
// (the upload's copy, its pre-migration copy, the lock) and the live ledger's journal are
// the owner's alone, under a mask that takes nothing away.
TEST_F(BackupTest, ARestoreWritesOnlyFilesOfTheOwner) {
    const std::filesystem::path old = ledgers / "old.sqlite";
    {
        Sqlite database(old);
        prepareDatabase(database, fixtures::schemaPath());
        fixtures::install(database, storage::olderVersions().back());
        fixtures::downgrade(database, storage::olderVersions().back());
    }
    const std::string bytes = readFile(old);
    const fixtures::FileMask permissive(0);
    std::map<std::string, std::string> seen;  // name → access
    std::string journal;
    restoreBackup(config, bytes, false, [&](Repository&) {
        for (const auto& work : std::filesystem::directory_iterator(temporary.path())) {
            // The work folder's and the copy's names end in random letters.
            seen[work.path().filename().string().substr(0, 9)] = fixtures::accessOf(work.path());
            for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
                std::string name = entry.path().filename().string();
                if (name.starts_with("ledger.sqlite.pre-")) name = "ledger.sqlite.pre-*";
                seen[name] = fixtures::accessOf(entry.path());
            }
        }
        journal = fixtures::accessOf(config.database.string() + "-journal");
    });
    const std::map<std::string, std::string> expected = {
        {"zentally-", "700"},
        {"ledger.sqlite", "600"},
        {"ledger.sqlite.pre-*", "600"},
        {"lock", "600"},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(journal, "600");
}

// A backup made before accounts could be shared restores with its rows and no shares.
TEST_F(BackupTest, ABackupWithoutAccountSharesGainsThem) {
    const std::filesystem::path old = ledgers / "unshared.sqlite";
    {
        Sqlite database(old);
        prepareDatabase(database, fixtures::schemaPath());
        fixtures::install(database, "0.7.3");
        database.run(
            "INSERT INTO ztl_accounts_current(id,id_user,id_currency,name,amount) "
            "VALUES(1,1,42,'Giro',0);"
            "INSERT INTO ztl_income(id_account,name,amount,date) VALUES(1,'Salary',9,5);");
        fixtures::downgrade(database, "0.7.3");
    }
    restore(readFile(old));

    EXPECT_EQ(live->query("SELECT db_version FROM ztl_settings", {})[0]["db_version"],
              currentSchemaVersion);
    EXPECT_EQ(live->query("SELECT amount FROM ztl_accounts_current", {})[0]["amount"], 9.0);
    for (const char* table :
         {"ztl_account_shares_current", "ztl_account_shares_savings", "ztl_account_shares_credit"})
        EXPECT_TRUE(live->query(std::string("SELECT * FROM ") + table, {}).empty()) << table;
    // Shares work on the restored ledger: one for the administrator's own account.
    live->execute("INSERT INTO ztl_account_shares_current(id_shared_account,id_user) VALUES(1,1)",
                  {});
}

TEST_F(BackupTest, DownloadNeedsTheSqliteRepositoryAndAWorkDirectory) {
    fixtures::OtherRepository other;
    // The download needs SQLite's own copy function, so a repository of another type is rejected
    // by a failing reference cast.
    EXPECT_THROW(downloadBackup(other), std::bad_cast);

    // Names a directory that does not exist. The fixture's destructor puts the earlier value back
    // afterwards.
    setenv("TMPDIR", (ledgers / "missing").c_str(), 1);
    EXPECT_EQ(errorOf([&] { downloadBackup(*live); }),
              (std::pair<std::string, int>("not ztl::Error: Cannot create backup directory", 0)));
}

TEST_F(BackupTest, DownloadRefusesALedgerBeyondTheLimit) {
    fill(*live);
    // The blob alone is as large as the limit, so with the remaining pages the ledger must exceed
    // it.
    live->execute("INSERT INTO ztl_banks(name,description) VALUES('Big',zeroblob(?))",
                  {Json::Int64(backupLimit)});
    // The ledger's size is checked before the work directory is created, so no large copy is
    // written first.
    EXPECT_EQ(errorOf([&] { downloadBackup(*live); }),
              (std::pair<std::string, int>("backup_limit", 413)));
    EXPECT_TRUE(temporary.empty());
}

void put(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// What a killed backup or restore leaves behind, beside what belongs to others: only work
// folders whose lock no living process holds are removed.
TEST(AbandonedBackupDirectories, OnlyThoseNoLivingProcessHoldsAreRemoved) {
    fixtures::TemporaryDirectory temporary;
    enum class Lock { released, held, none };
    struct Case {
        std::string name;
        Lock lock;
        bool directory;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"zentally-killedrestore", Lock::released, true, true},
        {"zentally-killeddownload", Lock::released, true, true},
        {"zentally-running", Lock::held, true, false},
        // An older program's folder, or one whose lock is not in place yet.
        {"zentally-withoutlock", Lock::none, true, false},
        {"other-program", Lock::released, true, false},
        {"zentally-plainfile", Lock::none, false, false},
    };
    std::vector<platform::LiveLock> held;
    // A link by the name of a work folder to an abandoned one elsewhere is no work folder.
    // The abandoned one lies one level down, so that the start-up clean-up of a program that
    // other tests run at the same time, which looks at the system's temporary folder, does
    // not take it for one of its own.
    fixtures::TemporaryDirectory outside;
    const std::filesystem::path elsewhere = outside / "abandoned";
    std::filesystem::create_directory(elsewhere);
    put(elsewhere / "ledger.sqlite", "someone else's");
    platform::LiveLock::create(elsewhere / "lock", "lock");
    std::filesystem::create_directory_symlink(elsewhere, temporary / "zentally-link");
    for (const Case& c : cases) {
        const std::filesystem::path path = temporary / c.name;
        if (!c.directory) {
            put(path, "x");
            continue;
        }
        std::filesystem::create_directories(path / "nested");
        put(path / "ledger.sqlite", "the whole ledger");
        put(path / "nested" / "ledger.sqlite-journal", "part of it");
        if (c.lock == Lock::none) continue;
        platform::LiveLock lock = platform::LiveLock::create(path / "lock", "lock");
        if (c.lock == Lock::held) held.push_back(std::move(lock));
    }

    removeAbandonedBackupDirectories(temporary.path());

    for (const Case& c : cases) {
        const std::filesystem::path path = temporary / c.name;
        EXPECT_EQ(!std::filesystem::exists(path), c.removed) << c.name;
        if (!c.removed && c.directory) {
            EXPECT_EQ(readFile(path / "ledger.sqlite"), "the whole ledger") << c.name;
        }
    }
    EXPECT_EQ(readFile(temporary / "zentally-link" / "ledger.sqlite"), "someone else's");
    // Once its holder has gone, the running one's folder is abandoned too.
    held.clear();
    removeAbandonedBackupDirectories(temporary.path());
    EXPECT_FALSE(std::filesystem::exists(temporary / "zentally-running"));
}

TEST_F(BackupTest, AWorkDirectoryIsLockedWhileInUse) {
    fill(*live);
    const std::string bytes = downloadBackup(*live);
    std::vector<std::filesystem::path> seen;
    std::filesystem::perms permissions = std::filesystem::perms::unknown;
    restoreBackup(config, bytes, false, [&](Repository&) {
        // A start-up clean-up running meanwhile leaves the restore's directory alone.
        removeAbandonedBackupDirectories();
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
            seen.push_back(entry.path());
            permissions = entry.status().permissions();
        }
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].filename().string().starts_with("zentally-"));
    EXPECT_EQ(permissions, std::filesystem::perms::owner_all);
    EXPECT_TRUE(temporary.empty());
}

}  // namespace
}  // namespace ztl
