// Inside the application layer: one request's view of the application, and the small
// helpers the handlers share. Not part of the layer's face; only app/ and its tests
// include it.
//
// A Context lives for one call of Application::dispatch, under the application mutex. It
// holds what the router works out before any handler runs (settings row, locale, texts)
// and what the session gate adds (session, user, role). Its handlers are spread over the
// files of the layer by concept: router.cpp, page.cpp, sessions.cpp, setup.cpp,
// settings.cpp and overview.cpp.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "records/records.h"

namespace ztl {

namespace app {

using Texts = std::map<std::string, std::string>;

// Replaces every "{{key}}" of `text` by raw[key] unchanged, else by the escaped
// values[key], else by nothing. Throws std::logic_error("Malformed template") for a "{{"
// without a closing "}}".
std::string render(std::string_view text, const Texts& values, const Texts& raw);

// 303 to `location` with an empty plain-text body.
Response redirect(const std::string& location);

// The session token named by the Cookie header `cookie`; empty when it names none.
std::string cookieToken(std::string_view cookie);

// The request body as a JSON object: a JSON body, or a form body whose every value is a
// string. Undecodable input is Error("invalid_input", 400); another content type
// Error("invalid_input", 415).
Json::Value inputFor(const Request& request);

// Form decoding of one key or value: "+" is a space, "%XY" a byte. A broken escape or a
// NUL byte is Error("invalid_input", 400).
std::string decode(std::string_view text);

// A locale id as the document language: "en_US" gives "en-US".
std::string documentLanguage(std::string lang);

// The error page's text for `code`: "errors." + code in `texts`, else "Zentally".
std::string errorMessage(const Texts& texts, const std::string& code);

// One report page of the workspace: its path and the locale key of its title.
struct ReportPage {
    const char* path;
    const char* titleKey;
};
extern const std::vector<ReportPage> reportPages;

// The sign-in marker the sign-in script sends in the X-CSRF-Token header.
inline constexpr std::string_view loginMarker = "login";

// Seconds a session lives after each accepted request.
inline constexpr std::chrono::seconds sessionLifetime{1800};

}  // namespace app

class Application::Context {
public:
    Context(Application& application, const Request& request);

    // The checks of the router after the prelude, in their fixed order (router.cpp).
    Response route();

    // Page shell (page.cpp).
    std::string localText(const std::string& key) const;
    Response page(const std::string& title, const std::string& content,
                  const std::string& csrf) const;
    Response workspacePage(const std::string& title, const std::string& route,
                           const std::string& csrf) const;
    std::string languageOptions(const std::string& selected) const;
    std::string themeOptions() const;
    std::string currencyOptions(const std::string& selected) const;
    std::string restoreForm(const std::string& token, bool setupMode) const;

    // Sessions and sign-in (sessions.cpp).
    std::string sessionCookie(const std::string& token) const;
    Response signIn();
    std::optional<Response> gate();  // a redirect to "/login", or nothing when admitted
    Response signOut();
    Response me() const;

    // First-run setup (setup.cpp).
    Response setupPage() const;
    Response setupSubmit();
    std::vector<Json::Value> settingsValues(const Json::Value& input) const;

    // Settings, backup, restore and plugins (settings.cpp).
    void requireAdmin() const;
    Json::Value pluginList(bool enabledOnly) const;
    Response pluginPage() const;
    Response pluginAdmin();
    Response settingsRoute();
    Response backup();
    Response restore(bool setupMode);

    // Dashboard, history, menu, texts and about (overview.cpp).
    Response menu() const;
    Response localeTexts() const;
    Response dashboard() const;
    Response history(const Resource& resource, std::int64_t id) const;
    Response about() const;

    Application& application;
    const Request& request;
    Clock::time_point now;
    bool get = false;
    bool post = false;
    bool api = false;      // the path begins with "/api/v1/"
    Json::Value settings;  // the settings row; null in setup mode
    bool installed = false;
    std::string lang;  // the selected locale id, always a loaded one
    app::Texts texts;  // en_US overlaid by the selected locale

    // Filled by the session gate.
    std::string token;
    Session* session = nullptr;
    Json::Value user;  // id, username, displayname, id_role
    std::int64_t userId = 0;
    int role = 0;

private:
    Response setupRoutes();
    Response installedRoutes();
    std::optional<Response> publicRoutes();
    std::optional<Response> signedInGet();
    std::optional<Response> signedInOther();
    std::optional<Response> sharedRoutes();
    Response recordRoute();
    Response importStep();
    Response script() const;
    Response themeSheet() const;
};

}  // namespace ztl
