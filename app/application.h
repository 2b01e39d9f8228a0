// ztl::Application: the web application, one object per server run.
//
// Construction does all start-up work: a fresh setup token, the database opened and
// prepared, the locales, themes, page templates and plugin manifests loaded once. Every
// request then enters through `handle`, which serialises all requests behind `mutex` and
// turns every failure into an answer (a JSON envelope under "/api/", an HTML page
// elsewhere).
//
// Ownership: the application owns its copy of the configuration, the one database
// connection, the in-memory sessions, the loaded assets and the sign-in rate-limit window;
// handlers borrow the repository and return values.
//
// Threads: `handle` may be called from any number of threads at once. Every member is
// touched only while `mutex` is held, except during construction and by `database`, which
// the server entry calls once before it starts listening.
#pragma once

#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/config.h"
#include "core/http.h"
#include "storage/repository.h"

namespace ztl {

class Application {
public:
    using Clock = std::chrono::steady_clock;

    // One signed-in browser, keyed by its session token in `sessions`.
    struct Session {
        std::int64_t userId = 0;  // ztl_users.id
        std::string csrf;         // the token every non-GET request must carry
        Clock::time_point expires;
        Json::Value pendingImport;  // last import preview with its "token"; null when none
        Clock::time_point pendingImportExpires;
    };

    // One accepted plugin manifest: a named page with a menu entry, no code.
    struct Plugin {
        std::string id;
        std::string name;
        std::string menuLabel;
        std::string text;
    };

    // Throws std::runtime_error (or a storage, file system or YAML error) with a text fit
    // for the operator when any start-up step fails; the server then does not start.
    explicit Application(Config configuration);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The only entry for requests. Never throws for a request's own failures.
    Response handle(const Request& request);

    // The open database, for the server entry's start-up decisions (whether setup has
    // completed) before any request is handled.
    Repository& database();

private:
    class Context;                 // one request's view of the application (app/context.h)
    friend class Context;          // spelled out for readers; nested classes have access anyway
    friend class ApplicationPeer;  // tests move the clock-based state

    Response dispatch(const Request& request);
    // The one rule for the language of every answer, error pages included: the configured
    // language once installed (`settings` is the settings row), before setup (`settings`
    // null) the one the page asked for with "?lang"; "en_US" when that locale is not loaded.
    std::string chooseLocale(const Json::Value& settings, const Request& request) const;
    void discoverPlugins();
    void registerPlugins(Repository& target);

    Config config;
    std::unique_ptr<Repository> repository;
    std::mutex mutex;  // guards everything below and the database connection
    std::map<std::string, Session> sessions;
    std::map<std::string, std::map<std::string, std::string>> locales;
    std::map<std::string, std::string> localeNames;
    std::map<std::string, std::filesystem::path> themeFiles;
    std::map<std::string, Plugin> manifests;
    std::string layoutTemplate;
    std::string setupTemplate;
    std::string loginTemplate;
    std::string settingsTemplate;
    std::string aboutTemplate;
    std::string restoreTemplate;
    std::string setupToken;
    Clock::time_point loginWindowStart;
    std::uint32_t loginFailures = 0;
};

}  // namespace ztl
