#include "app/ledger_reads.h"

#include <set>
#include <utility>

namespace ztl::app {

namespace {

// The stored password and role of user `id`; none when the user is gone.
std::optional<LedgerReads::Account> account(Repository& repository, std::int64_t id) {
    Json::Value rows =
        repository.query("SELECT password,id_role FROM ztl_users WHERE id=?", {Json::Int64(id)});
    if (rows.empty()) return std::nullopt;
    return LedgerReads::Account{rows[0]["password"], rows[0]["id_role"]};
}

// Takes every signed-in user as the file has him now; the sessions of a user who is gone
// end. With `compare`, so do those of a user whose stored password or role is not the one
// known before. A user without a known account (a session older than the last look) is
// taken as he is.
void takeAccounts(Repository& repository, LedgerReads& reads, SessionStore& sessions,
                  bool compare) {
    std::map<std::int64_t, LedgerReads::Account> taken;
    for (std::int64_t id : sessions.users()) {
        std::optional<LedgerReads::Account> current = account(repository, id);
        bool changed = !current;
        if (current && compare) {
            auto known = reads.accounts.find(id);
            changed =
                known != reads.accounts.end() && (known->second.password != current->password ||
                                                  known->second.role != current->role);
        }
        if (changed)
            sessions.endUser(id);
        else
            taken.emplace(id, std::move(*current));
    }
    reads.accounts = std::move(taken);
}

}  // namespace

void noticeChangesElsewhere(Repository& repository, LedgerReads& reads, SessionStore& sessions) {
    // Read before the rows: a commit that lands while they are read moves the version again,
    // and the next request looks once more.
    const std::int64_t version = repository.dataVersion();
    if (reads.dataVersion == version) return;
    reads.forget();
    reads.dataVersion.reset();  // until the accounts have been compared
    takeAccounts(repository, reads, sessions, true);
    reads.dataVersion = version;
}

void afterOwnWrites(Repository& repository, LedgerReads& reads, SessionStore& sessions) noexcept {
    reads.forget();
    try {
        const std::int64_t version = repository.dataVersion();
        const bool elsewhere = reads.dataVersion != version;
        reads.dataVersion.reset();
        takeAccounts(repository, reads, sessions, elsewhere);
        reads.dataVersion = version;
    } catch (...) {
        // The accounts known before stay, and the next request compares the file with them.
        reads.dataVersion.reset();
    }
}

}  // namespace ztl::app
