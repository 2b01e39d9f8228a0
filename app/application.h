// ztl::Application: the web application, one object per server run.
//
// Construction does all start-up work: a fresh setup token, the database opened and
// prepared, the locales, themes, page templates and plugin manifests loaded once. Every
// request then enters through `handle`, which serialises all requests behind `mutex` and
// turns every failure into an answer (a JSON envelope under "/api/", an HTML page
// elsewhere).
//
// Ownership: the application owns its copy of the configuration, the one database
// connection, the in-memory sessions, the loaded assets and the sign-in failure counts;
// handlers borrow the repository and return values. What it keeps of the ledger between
// requests (the settings row, the signed-in users) it reads again whenever the file may have
// changed: after a request of its own that is not a GET, and when another connection (the
// sqlite3 shell, a second server on the same file) has committed to it (app/ledger_reads.h).
//
// Threads: `handle` may be called from any number of threads at once. Every member is
// touched only while `mutex` is held, except during construction and by `database`, which
// the server entry calls once before it starts listening. The one stretch of a request
// that runs without the mutex is the password derivation of a sign-in or of a change of
// one's own password, which reads nothing of the application; the request checks again
// under the mutex before it opens a session or stores the new password.
#pragma once

#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/assets.h"
#include "app/ledger_reads.h"
#include "app/session_store.h"
#include "core/config.h"
#include "core/http.h"
#include "storage/repository.h"

namespace ztl {

class Application {
public:
    using Clock = app::Clock;
    using Session = app::Session;
    using Plugin = app::Plugin;

    // Throws std::runtime_error (or a storage, file system or YAML error) with a text fit
    // for the operator when any start-up step fails; the server then does not start.
    explicit Application(Config configuration);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The only entry for requests. Never throws for a request's own failures.
    Response handle(const Request& request);
    // The answer to a request the HTTP front end refuses before it reaches `handle` (a body
    // too large, a malformed length, headers beyond the limit): the same error answer
    // `handle` gives for `kind`, in the language the request would have been answered in.
    // `request` holds what the front end knew of it, at least its path.
    Response refuse(const Request& request, const ErrorKind& kind);

    // The open database, for the server entry's start-up decisions (whether setup has
    // completed) before any request is handled.
    Repository& database();

private:
    friend class ApplicationPeer;  // tests move the clock-based state

    // One request (router.cpp): notices what other connections changed in the file, walks
    // the route tables, and after a request that may have written takes the ledger as it is
    // now. `lock` holds `mutex`; a sign-in may release it while it derives, and holds it
    // again when it returns. Sets `lang` to the signed-in user's language once the session
    // gate has passed.
    Response dispatch(const Request& request, std::unique_lock<std::mutex>& lock,
                      std::string& lang);
    // The route tables' walk for one request, as `dispatch` describes.
    Response route(const Request& request, std::unique_lock<std::mutex>& lock, std::string& lang);
    // The error answer for `code` (JSON envelope under "/api/", HTML page elsewhere) in
    // `lang`, or when that is empty in the language the settings and the browser choose.
    // With `mutex` held.
    Response failure(const Request& request, const std::string& code, int status,
                     std::int64_t retryAfter, std::string lang);
    // The settings row (null in setup mode), read once until a request forgets it.
    const Json::Value& knownSettings();

    Config config;
    std::unique_ptr<Repository> repository;
    std::unique_ptr<const app::Assets> assets;  // loaded once; read without the mutex
    std::mutex mutex;  // guards everything below and the database connection
    app::SessionStore sessions;
    std::string setupToken;
    app::LedgerReads reads;
    // Called while a sign-in or a password change derives without the mutex; tests act in
    // that gap. Empty in the program.
    std::function<void()> whileDeriving;
};

}  // namespace ztl
