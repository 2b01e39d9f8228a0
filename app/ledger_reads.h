// Inside the application layer: what every request reads of the ledger, kept between
// requests under the application mutex. Not part of the layer's face.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ztl::app {

// What every request reads of the ledger, kept from the last read: the settings row and the
// signed-in users' rows. Only a request that is not a GET can change them (setup, the
// settings, the users, an own account, a restore), so each of those forgets them, whatever
// its outcome, and the next request reads them again.
struct LedgerReads {
    std::optional<Json::Value> settings;  // null in setup mode
    // What the session gate reads of a signed-in user.
    struct User {
        Json::Value row;       // id, username, displayname, id_role
        std::string ownLang;   // empty where the ledger's holds
        std::string ownTheme;  // likewise
    };
    std::map<std::int64_t, User> users;  // by id

    void forget() {
        settings.reset();
        users.clear();
    }
};

}  // namespace ztl::app
