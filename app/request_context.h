// Inside the application layer: what one request carries through the handlers, and the
// parts of the application a handler works with. Not part of the layer's face.
//
// A RequestContext lives for one call of the dispatcher, under the application mutex. The
// dispatcher fills it before any handler runs (settings row, locale, texts) and the session
// gate adds the signed-in user. Handlers are plain functions of the Services and the
// context, called from the ordered route table (routes.cpp).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "app/assets.h"
#include "app/ledger_reads.h"
#include "app/session_store.h"
#include "core/config.h"
#include "core/http.h"
#include "core/role.h"
#include "storage/repository.h"

namespace ztl::app {

struct RequestContext {
    RequestContext(const Request& request, std::unique_lock<std::mutex>& lock,
                   const Json::Value& settings)
        : request(request), lock(lock), settings(settings) {}

    // The text of `key` in the request's language; the key itself when no locale has it.
    std::string text(const std::string& key) const {
        auto found = texts->find(key);
        return found == texts->end() ? key : found->second;
    }

    const Request& request;
    // Holds the application mutex; a sign-in or a password change releases it while it
    // derives.
    std::unique_lock<std::mutex>& lock;
    Clock::time_point now = Clock::now();
    // The start (UTC seconds) of today in the reader's own calendar (app/today.h).
    std::int64_t today = 0;
    bool get = false;
    bool post = false;
    bool api = false;             // the path begins with "/api/v1/"
    bool jsonFailures = false;    // the path begins with "/api/": failures answer JSON, not pages
    const Json::Value& settings;  // the settings row; null in setup mode
    bool installed = false;
    std::string lang;              // the selected locale id, always a loaded one
    const Texts* texts = nullptr;  // the selected locale's texts, owned by the assets

    // Filled by the session gate.
    std::string token;
    Session* session = nullptr;
    const Json::Value* user = nullptr;  // id, username, displayname, id_role
    std::int64_t userId = 0;
    Role role = 0;  // no role until the gate has passed
    // The user's own language and theme; empty where the ledger's hold. The gate has already
    // made `lang` and `texts` follow his language.
    std::string ownLang;
    std::string ownTheme;
};

// The parts of the application the handlers use; each is owned by the application.
struct Services {
    Config& config;
    Repository& repository;
    const Assets& assets;
    SessionStore& sessions;
    LedgerReads& reads;
    const std::string& setupToken;  // made at every start, shown only inside the setup page
    // Called while a sign-in or a password change derives without the mutex; tests act in
    // that gap. Empty in the program.
    const std::function<void()>& whileDeriving;
};

using Handler = Response (*)(Services& services, RequestContext& context);

// Releases the application mutex for its lifetime and takes it again at the end, also when
// the work in between throws. For a password derivation, which takes long and reads nothing
// of the application; whatever the handler read before may have changed when it ends.
class Unlocked {
public:
    explicit Unlocked(std::unique_lock<std::mutex>& lock) : lock(lock) { lock.unlock(); }
    ~Unlocked() { lock.lock(); }
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;

private:
    std::unique_lock<std::mutex>& lock;
};

// Adds the plugin rows of the accepted manifests that `target` lacks, disabled.
void registerPlugins(Repository& target, const Assets& assets);

}  // namespace ztl::app
