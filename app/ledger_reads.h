// Inside the application layer: what every request reads of the ledger, kept between
// requests under the application mutex. Not part of the layer's face.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/session_store.h"
#include "storage/repository.h"

namespace ztl::app {

// What every request reads of the ledger, kept from the last read: the settings row and the
// signed-in users' rows. The file is the truth, and two kinds of writer change it: a request
// of ours that is not a GET (setup, the settings, the users, an own account, a restore), and
// any other connection to the file (another program, a second server on it). The first
// forgets the rows when it ends, whatever its outcome; the second is noticed at the start of
// the next request by the file's data version, which only other connections' commits move.
// Either way the next request reads the rows again.
struct LedgerReads {
    std::optional<Json::Value> settings;  // null in setup mode
    // What the session gate reads of a signed-in user.
    struct User {
        Json::Value row;       // id, username, displayname, id_role
        std::string ownLang;   // empty where the ledger's holds
        std::string ownTheme;  // likewise
    };
    std::map<std::int64_t, User> users;  // by id

    // What the sessions' users were when this server last knew the file: their stored
    // password and role, by user id. Kept apart from the rows above, which any write forgets,
    // so that a change made elsewhere can still be told from the state before it.
    struct Account {
        Json::Value password;
        Json::Value role;
    };
    std::map<std::int64_t, Account> accounts;
    // The data version the accounts and the rows were taken at; none before the first
    // request, or when a request could not read them.
    std::optional<std::int64_t> dataVersion;

    void forget() {
        settings.reset();
        users.clear();
    }
};

// First in every request. When another connection has committed to the file since the last
// look, forgets the kept rows and ends every session whose user is gone, or has another
// stored password or role than this server last knew: as this server's own removal of a
// user, or change of a password or a role, ends the sessions that knew the old one. Throws
// the repository's errors (a file locked too long is "busy") and then leaves the next
// request to look again.
void noticeChangesElsewhere(Repository& repository, LedgerReads& reads, SessionStore& sessions);

// Last in a request that is not a GET, whatever its outcome: forgets the kept rows and takes
// the sessions' users as they are now, this request's own changes included. When another
// connection committed during the request, the two cannot be told apart; the sessions whose
// user changed end then, as if the change came from elsewhere. Never throws: when the file
// cannot be read, the next request compares with what was known before.
void afterOwnWrites(Repository& repository, LedgerReads& reads, SessionStore& sessions) noexcept;

}  // namespace ztl::app
