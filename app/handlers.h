// Inside the application layer: the handlers the route table calls and the page helpers
// they share, grouped by the file that holds them. Every handler is a plain function of the
// application's services and the request's context; each assumes what its route has
// checked (the stage, the method where the table names one, the signed-in user from the
// gate).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/request_context.h"
#include "records/records.h"

namespace ztl::app {

// The sign-in marker the sign-in script sends in the X-CSRF-Token header.
inline constexpr std::string_view loginMarker = "login";

// Page shell (page.cpp).
Response page(const Services& services, const RequestContext& context, const std::string& title,
              const std::string& content, const std::string& csrf);
Response workspacePage(const Services& services, const RequestContext& context,
                       const std::string& title, const std::string& route);
std::string languageOptions(const Assets& assets, const std::string& selected);
std::string themeOptions(const Assets& assets, const RequestContext& context);
std::string currencyOptions(Repository& repository, const std::string& selected);
std::string restoreForm(const Services& services, const RequestContext& context,
                        const std::string& token, bool setupMode);

// Public assets and information (router.cpp).
Response script(Services& services, RequestContext& context);
Response themeSheet(Services& services, RequestContext& context);
Response health(Services& services, RequestContext& context);
Response version(Services& services, RequestContext& context);
Response notFound(Services& services, RequestContext& context);

// One route of the router's tables: "GET", "POST" or "" for any method, and its path or, for
// a prefix route, the start of its paths.
struct RouteLine {
    std::string method;
    std::string path;
    bool prefix;
};
// Every line of the router's tables, in the order they are searched; the record types'
// paths come from the catalogue.
std::vector<RouteLine> routeLines();

// The OpenAPI 3.1 document of the JSON API (api_description.cpp): the data file
// api/openapi.json of `share`, with the record types' paths and schemas from the catalogue
// and the tables' columns, the locales and themes that `assets` loaded, and the error
// answers from the registry. Reads only.
Json::Value apiDescription(Repository& repository, const Assets& assets,
                           const std::filesystem::path& share);
// GET "/api/v1/openapi.json", for everybody: it describes no data.
Response apiDocument(Services& services, RequestContext& context);

// Sessions and sign-in (sessions.cpp).
std::string sessionCookie(const Services& services, const std::string& token);
Response signIn(Services& services, RequestContext& context);
// A redirect to "/login", or nothing when admitted; fills the context's user.
std::optional<Response> gate(Services& services, RequestContext& context);
// The user `userId` as the gates read him, kept between requests; null when he is gone.
const LedgerReads::User* signedInUser(Services& services, std::int64_t userId);
// Fills the context with `user`, whose role a gate has found valid: his id and role, and his
// own language for the texts.
void enter(Services& services, RequestContext& context, const LedgerReads::User& user);
Response signOut(Services& services, RequestContext& context);
Response me(Services& services, RequestContext& context);
// writeResource for this request; a user's new password, new role or removal ends that
// user's sessions, all but this request's own.
Json::Value writeRecord(Services& services, RequestContext& context, const Resource& resource,
                        std::int64_t id, bool& deleted);

// The signed-in user's own account, for every role (own_account.cpp).
// POST "/api/v1/auth/password" {"current", "password"}: a new password for the user; his
// other sessions end, this one goes on. Answers {}.
Response changeOwnPassword(Services& services, RequestContext& context);
// POST "/api/v1/auth/displayname" {"displayname"}: the name the pages greet him with; empty
// leaves them the user name. Answers {"displayname"} as stored.
Response changeOwnDisplayName(Services& services, RequestContext& context);
// GET "/api/v1/auth/preferences": the user's own language and theme ("lang", "theme"; null
// where the ledger's hold), the ledger's ("ledger_lang", "ledger_theme") and the choices
// ("languages", "themes": [{"id", "name"}]).
// POST the same path {"lang", "theme"}: a member that is null or "" returns to the ledger's,
// an absent one stays; another id than a loaded locale or theme is "invalid_input" (422).
// Answers as GET does, with what is stored now.
Response ownPreferences(Services& services, RequestContext& context);
// The theme the browser of this request chose for its user, for the style sheet, which is
// served before the session gate; empty without a session or a choice.
std::string ownTheme(Services& services, const RequestContext& context);
// GET "/my-account": the page with its forms.
Response ownAccountPage(Services& services, RequestContext& context);

// First-run setup (setup.cpp).
Response setupPage(Services& services, RequestContext& context);
Response setupSubmit(Services& services, RequestContext& context);
Response setupRestore(Services& services, RequestContext& context);
// The instance settings of `input` as the settings row stores them, checked.
std::vector<Json::Value> settingsValues(const Assets& assets, const Json::Value& input);

// The bytes a ledger's name may have, in setup and in the settings.
inline constexpr std::size_t longestInstanceName = 160;

// The bytes each text field of the public and settings pages takes, as the values
// "longest_user_name", "longest_display_name", "longest_first_name", "longest_last_name" and
// "longest_instance_name" of their templates: the server's own bounds, so that no template
// keeps a copy of its own.
Texts fieldLimits();

// Settings, backup, restore and plugins (settings.cpp).
void requireAdmin(const RequestContext& context);
Json::Value pluginList(const Services& services, bool enabledOnly);
Response pluginPage(Services& services, RequestContext& context);
Response pluginAdmin(Services& services, RequestContext& context);
Response settingsRoute(Services& services, RequestContext& context);
Response backup(Services& services, RequestContext& context);
Response settingsRestore(Services& services, RequestContext& context);
// The restore of both setup and settings; everybody signs in again afterwards.
Response restore(Services& services, RequestContext& context, bool setupMode);

// Dashboard, history, menu, texts and about (overview.cpp).
Response menu(Services& services, RequestContext& context);
Response localeTexts(Services& services, RequestContext& context);
Response dashboard(Services& services, RequestContext& context);
Response dashboardPage(Services& services, RequestContext& context);
Response history(Services& services, RequestContext& context, const Resource& resource,
                 std::int64_t id);
Response about(Services& services, RequestContext& context);

// The workspace's data tools, reports and records (workspace.cpp).
// The record types, limits and export rules the pages read, the same for everybody.
Response catalogue(Services& services, RequestContext& context);
Response lookups(Services& services, RequestContext& context);
Response importPage(Services& services, RequestContext& context);
Response exportPage(Services& services, RequestContext& context);
Response reportPage(Services& services, RequestContext& context);
Response reportData(Services& services, RequestContext& context);
Response exportStep(Services& services, RequestContext& context);
Response importStep(Services& services, RequestContext& context);
// The import's category rules: GET and POST on /api/v1/import/rules, PATCH and DELETE on
// /api/v1/import/rules/<id>; refused to a role that may not import.
Response importRulesRoute(Services& services, RequestContext& context);
Response recordRoute(Services& services, RequestContext& context);

// The history of changes and the trash (changes.cpp).
// GET "/changes" (the administrator's page), GET "/api/v1/changes" (his list, ledgerChanges),
// POST "/api/v1/changes/undo" (undoLastChange, for every user who writes).
Response changesRoute(Services& services, RequestContext& context);
// GET "/trash" (the page), GET "/api/v1/trash" (the user's trash), POST
// "/api/v1/trash/<entry>/restore" (restoreFromTrash, 201 with the record).
Response trashRoute(Services& services, RequestContext& context);

}  // namespace ztl::app
