// Restore checks on mutated ledger files. The input is a list of edits applied to a valid
// backup made once at start: each edit is an operation byte, a position (three bytes, a
// fraction of the file's length), a length byte and that many bytes. A restore either
// refuses with its error and leaves the live ledger as it was, or replaces it with a ledger
// that passes the integrity and foreign-key checks and is set up.
#include <cstdlib>

#include "core/error.h"
#include "core/file.h"
#include "fuzz/fuzz.h"
#include "storage/sqlite.h"
#include "storage/storage.h"
#include "storage/testing.h"

namespace {

using namespace ztl;

struct State {
    fuzz::Scratch folder;
    Config config;
    std::unique_ptr<Repository> live;
    std::string liveBackup;  // the live ledger as first made, to return to after a restore
    std::string incoming;    // the valid backup the edits start from
    Json::Value saved;
};

void fill(Repository& database, const std::string& marker) {
    fixtures::install(database);
    database.execute(
        "INSERT INTO ztl_accounts_current(id,id_user,id_currency,name,amount) "
        "VALUES(1,1,42,?,100)",
        {marker});
    database.execute(
        "INSERT INTO ztl_expenses(id_account,id_currency,name,amount,date) VALUES(1,42,?,2.5,20)",
        {marker});
}

void make(State& made) {
    made.config.share = fuzz::share();
    made.config.database = made.folder.path() / "data" / "zentally.sqlite";
    std::filesystem::create_directories(made.config.database.parent_path());
    {
        const std::filesystem::path other = made.folder.path() / "other.sqlite";
        auto database = openDatabase(other);
        prepareDatabase(*database, made.config.share / "db" / "zentally.sql");
        fill(*database, "restored");
        made.incoming = downloadBackup(*database);
    }
    made.live = openDatabase(made.config.database);
    prepareDatabase(*made.live, made.config.share / "db" / "zentally.sql");
    fill(*made.live, "live");
    made.liveBackup = downloadBackup(*made.live);
    made.saved = fixtures::dump(*made.live);
}

State& state() {
    // Memory-backed files where there are any: a restore syncs the ledger to disk several
    // times, which would otherwise be most of the cost of one input.
    static const bool memory = [] {
        std::error_code error;
        if (std::filesystem::is_directory("/dev/shm", error)) setenv("TMPDIR", "/dev/shm", 1);
        return true;
    }();
    fuzz::require(memory, "the folder is chosen");
    static State s;
    static const bool made = (make(s), true);
    fuzz::require(made, "the ledgers are made");
    return s;
}

std::string edited(const std::string& valid, const std::uint8_t* data, std::size_t size) {
    std::string file = valid;
    std::size_t at = 0;
    while (at + 5 <= size) {
        const std::uint8_t operation = data[at];
        const std::size_t fraction =
            (std::size_t{data[at + 1]} << 16) | (std::size_t{data[at + 2]} << 8) | data[at + 3];
        const std::size_t length = std::min<std::size_t>(data[at + 4], size - at - 5);
        const std::string piece(reinterpret_cast<const char*>(data + at + 5), length);
        at += 5 + length;
        const std::size_t position = file.size() * fraction >> 24;
        switch (operation % 4) {
            case 0:  // overwrite
                file.replace(position, std::min(length, file.size() - position), piece);
                break;
            case 1:  // cut
                file.resize(position);
                break;
            case 2:  // insert
                file.insert(position, piece);
                break;
            default:  // the header's fields: page size, versions, counters
                if (!piece.empty() && file.size() >= 100)
                    file.replace(16 + fraction % 84,
                                 std::min<std::size_t>(length, 84 - fraction % 84),
                                 piece.substr(0, 84 - fraction % 84));
                break;
        }
    }
    return file;
}

void checkLive(Repository& live, const std::string& name) {
    storage::Sqlite check(name);
    fuzz::require(check.query("PRAGMA integrity_check", {})[0]["integrity_check"] == "ok",
                  "the live ledger is intact");
    fuzz::require(check.query("PRAGMA foreign_key_check", {}).empty(), "its references hold");
    fuzz::require(initialized(live), "it is set up");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    State& s = state();
    const std::string upload = edited(s.incoming, data, size);
    try {
        restoreBackup(s.config, upload, false, [](Repository&) {});
    } catch (const Error& error) {
        const std::string_view code = error.what();
        fuzz::require(code == "invalid_backup" || code == "backup_limit", "a restore refusal");
        fuzz::require(fixtures::dump(*s.live) == s.saved, "a refused restore changes nothing");
        return 0;
    }
    checkLive(*s.live, s.config.database.string());
    restoreBackup(s.config, s.liveBackup, false, [](Repository&) {});
    fuzz::require(fixtures::dump(*s.live) == s.saved, "the live ledger is back");
    return 0;
}
