// The router: the one door of the application. `handle` serialises the requests and
// turns failures into answers; `dispatch` walks the ordered route tables, first match
// answers. The order matters: the public assets come before the setup rules, the setup
// paths close once installed, and the session gate runs before every handler that is not
// sign-in.
#include <ctime>
#include <iostream>
#include <optional>
#include <string_view>

#include "app/access_tokens.h"
#include "app/application.h"
#include "app/handlers.h"
#include "app/input.h"
#include "app/page.h"
#include "app/today.h"
#include "app/transport.h"
#include "core/json.h"
#include "core/text.h"
#include "core/version.h"
#include "exchange/exchange.h"
#include "records/ledger_rows.h"
#include "storage/storage.h"

namespace ztl {

namespace app {

namespace {

enum class Method { any, get, post };
enum class Match { exact, prefix };
// What a route reads as its body: the ordinary body of 64 KiB, the import file (for any
// method to its path), or a backup upload (a POST), asked about before it is read.
enum class Body { ordinary, importFile, backupUpload };

// One line of a route table: the request it takes, the handler that answers it and the body
// that handler reads.
struct Route {
    Method method;
    Match match;
    std::string_view path;
    Handler handler;
    Body body = Body::ordinary;
};

// The query parameters the handlers read: a listing's paging, order, search and filters
// (records), an account history's period and page, a report's filters and a budget's month
// (reports), a lookup's page, the filters of the list of changes (records/history.h), and
// before setup the language a page asks for.
constexpr std::string_view queryParameters[] = {
    "page",      "page_size", "sort",        "id_account",   "status",      "from",
    "to",        "lang",      "id_currency", "account_type", "id_category", "amount_from",
    "amount_to", "q",         "month",       "changed_by",   "record_type", "day"};

Response toSetup(Services&, RequestContext&) { return redirect("/setup"); }

Response methodRefused(Services&, RequestContext&) { throw Error(errors::method); }

// Open to everybody, before and after setup.
const std::vector<Route>& publicRoutes() {
    static const std::vector<Route> routes = [] {
        std::vector<Route> table;
        table.push_back({Method::get, Match::prefix, scriptFolder, script});
        table.push_back({Method::get, Match::exact, "/assets/theme.css", themeSheet});
        table.push_back({Method::get, Match::exact, "/api/v1/system/health", health});
        table.push_back({Method::get, Match::exact, "/api/v1/system/version", version});
        table.push_back({Method::get, Match::exact, "/api/v1/openapi.json", apiDocument});
        return table;
    }();
    return routes;
}

// Until first-run setup has completed; anything else is not found.
const Route setupRoutes[] = {
    {Method::get, Match::exact, "/", toSetup},
    {Method::any, Match::exact, "/api/v1/setup/restore", setupRestore, Body::backupUpload},
    {Method::get, Match::exact, "/setup", setupPage},
    {Method::post, Match::exact, "/setup", setupSubmit},
    {Method::any, Match::exact, "/setup", methodRefused},
};

// Once installed, before the session gate.
const Route openRoutes[] = {
    {Method::any, Match::exact, "/setup", notFound},
    {Method::any, Match::prefix, "/setup/", notFound},
    {Method::any, Match::exact, "/api/v1/setup/restore", notFound},
    {Method::any, Match::exact, "/login", signIn},
    {Method::any, Match::exact, "/api/v1/auth/login", signIn},
};

// Behind the session gate; the record types answer what none of these takes.
const Route signedInRoutes[] = {
    {Method::get, Match::exact, "/api/v1/auth/me", me},
    {Method::get, Match::prefix, "/api/v1/i18n/", localeTexts},
    {Method::get, Match::exact, "/api/v1/ui/menu", menu},
    {Method::get, Match::exact, "/api/v1/catalogue", catalogue},
    {Method::get, Match::prefix, "/api/v1/lookups/", lookups},
    {Method::get, Match::exact, "/data/import", importPage},
    {Method::get, Match::exact, "/data/export", exportPage},
    {Method::get, Match::prefix, "/reports/", reportPage},
    {Method::get, Match::prefix, "/api/v1/reports/", reportData},
    {Method::get, Match::exact, "/about", about},
    {Method::get, Match::prefix, "/plugins/", pluginPage},
    {Method::post, Match::exact, "/api/v1/auth/logout", signOut},
    {Method::post, Match::exact, "/api/v1/auth/password", changeOwnPassword},
    {Method::post, Match::exact, "/api/v1/auth/displayname", changeOwnDisplayName},
    {Method::any, Match::exact, "/api/v1/auth/preferences", ownPreferences},
    {Method::any, Match::exact, "/api/v1/auth/tokens", accessTokens},
    {Method::any, Match::prefix, "/api/v1/auth/tokens/", accessTokens},
    {Method::get, Match::exact, "/my-account", ownAccountPage},
    {Method::post, Match::exact, "/api/v1/export/preview", exportStep},
    {Method::post, Match::exact, "/api/v1/export/download", exportStep},
    {Method::post, Match::exact, "/api/v1/import/preview", importStep, Body::importFile},
    {Method::post, Match::exact, "/api/v1/import/commit", importStep},
    {Method::any, Match::exact, "/api/v1/import/rules", importRulesRoute},
    {Method::any, Match::prefix, "/api/v1/import/rules/", importRulesRoute},
    {Method::any, Match::exact, "/plugins", pluginAdmin},
    {Method::any, Match::exact, "/api/v1/plugins", pluginAdmin},
    {Method::any, Match::prefix, "/api/v1/plugins/", pluginAdmin},
    {Method::any, Match::exact, "/api/v1/settings/backup", backup},
    {Method::any, Match::exact, "/api/v1/settings/restore", settingsRestore, Body::backupUpload},
    {Method::any, Match::exact, "/settings", settingsRoute},
    {Method::any, Match::exact, "/api/v1/settings", settingsRoute},
    {Method::any, Match::exact, "/changes", changesRoute},
    {Method::any, Match::exact, "/api/v1/changes", changesRoute},
    {Method::any, Match::exact, "/api/v1/changes/undo", changesRoute},
    {Method::any, Match::exact, "/trash", trashRoute},
    {Method::any, Match::exact, "/api/v1/trash", trashRoute},
    {Method::any, Match::prefix, "/api/v1/trash/", trashRoute},
    {Method::get, Match::exact, "/", dashboardPage},
    {Method::get, Match::exact, "/api/v1/dashboard", dashboard},
};

bool takesPath(const Route& route, std::string_view path) {
    return route.match == Match::exact ? path == route.path : path.starts_with(route.path);
}

bool matches(const Route& route, const RequestContext& context) {
    if (route.method == Method::get && !context.get) return false;
    if (route.method == Method::post && !context.post) return false;
    return takesPath(route, context.request.path);
}

static_assert(importPreviewLimit > ordinaryBodyLimit && importPreviewLimit <= largestBodyLimit);

// The body the first route of any stage that reads more than the ordinary one takes for
// `method` to `path`: the front end decides before it knows the stage or the session.
template <typename Table>
std::optional<BodyRule> largerBody(const Table& table, std::string_view method,
                                   std::string_view path) {
    for (const Route& route : table) {
        if (route.body == Body::ordinary || !takesPath(route, path)) continue;
        if (route.body == Body::importFile) return BodyRule{importPreviewLimit, false};
        if (method == "POST") return BodyRule{largestBodyLimit, true};
    }
    return std::nullopt;
}

template <typename Table>
const Route* firstMatch(const Table& table, const RequestContext& context) {
    for (const Route& route : table)
        if (matches(route, context)) return &route;
    return nullptr;
}

Response signedIn(Services& services, RequestContext& context) {
    try {
        if (const Route* route = firstMatch(signedInRoutes, context))
            return route->handler(services, context);
        return recordRoute(services, context);
    } catch (const Error& error) {
        if (context.jsonFailures || !context.get) throw;
        // A signed-in person who opens a page he may not see, or one that does not exist,
        // keeps the frame (menu, user, sign-out) and a way back.
        std::string message = errorMessage(*context.texts, error.what());
        Response answer = page(services, context, message,
                               "<h1>" + escape(message) + "</h1><p><a href=\"/\">" +
                                   escape(context.text("back_to_dashboard")) + "</a></p>",
                               context.session->csrf);
        answer.status = error.status;
        return answer;
    }
}

template <typename Table>
void addLines(const Table& table, std::vector<RouteLine>& lines) {
    for (const Route& route : table)
        lines.push_back({route.method == Method::get    ? "GET"
                         : route.method == Method::post ? "POST"
                                                        : "",
                         std::string(route.path), route.match == Match::prefix});
}

}  // namespace

std::vector<RouteLine> routeLines() {
    std::vector<RouteLine> lines;
    addLines(publicRoutes(), lines);
    addLines(setupRoutes, lines);
    addLines(openRoutes, lines);
    addLines(signedInRoutes, lines);
    return lines;
}

bool readsQueryParameter(std::string_view name) {
    for (std::string_view known : queryParameters)
        if (name == known) return true;
    return false;
}

BodyRule bodyRule(std::string_view method, std::string_view path) {
    std::optional<BodyRule> rule = largerBody(publicRoutes(), method, path);
    if (!rule) rule = largerBody(setupRoutes, method, path);
    if (!rule) rule = largerBody(openRoutes, method, path);
    if (!rule) rule = largerBody(signedInRoutes, method, path);
    return rule.value_or(BodyRule{ordinaryBodyLimit, false});
}

bool answersInJson(std::string_view path) { return path.starts_with("/api/"); }

// A file served as it was at start-up, with the compressed copy made then.
Response staticFile(const char* contentType, const StaticFile& file) {
    Response response(200, contentType, file.body);
    response.gzipBody = file.gzipped;
    return response;
}

Response script(Services& services, RequestContext& context) {
    std::string_view relative =
        std::string_view(context.request.path).substr(std::string_view("/assets/").size());
    const StaticFile* file = services.assets.script(relative);
    if (!file) throw Error(errors::notFound);
    return staticFile("text/javascript; charset=utf-8", *file);
}

Response themeSheet(Services& services, RequestContext& context) {
    const Json::Value& settings = context.settings;
    const auto& themes = services.assets.themes();
    std::string theme = ownTheme(services, context);
    if (theme.empty()) theme = settings.isObject() ? settings["theme"].asString() : "";
    if (!themes.count(theme)) theme = "default";
    // The sheets were read at start-up; a theme whose file has since been swapped for a link
    // out of the themes folder is refused all the same, as it would be at the next start.
    auto checked = [&](const std::string& name) {
        if (!contained(services.assets.themeRoot(), themes.at(name))) throw Error(errors::notFound);
    };
    checked(theme);
    if (theme == "dark") checked("default");
    return staticFile("text/css; charset=utf-8", services.assets.sheet(theme));
}

Response health(Services&, RequestContext& context) {
    Json::Value health;
    health["status"] = context.installed ? "ready" : "setup";
    return data(health, 200);
}

Response version(Services&, RequestContext&) {
    Json::Value version;
    version["version"] = programVersion;
    return data(version, 200);
}

Response notFound(Services&, RequestContext&) { throw Error(errors::notFound); }

void registerPlugins(Repository& target, const Assets& assets) {
    for (const auto& [id, plugin] : assets.plugins()) registerPlugin(target, plugin.name, id);
}

}  // namespace app

Response Application::handle(const Request& request) {
    std::unique_lock lock(mutex);
    std::string code = errors::internal.code;
    int status = errors::internal.status;
    std::int64_t retryAfter = 0;
    std::string lang;  // the language the request was answered in, once known
    try {
        return dispatch(request, lock, lang);
    } catch (const Error& error) {
        code = error.what();
        status = error.status;
        if (const auto* limited = dynamic_cast<const RateLimited*>(&error))
            retryAfter = limited->seconds;
    } catch (const std::exception&) {
        // The exception's own text may hold request data or paths; it stays out of the log.
        std::cerr << "Request failed with an internal error" << std::endl;
    }

    return failure(request, code, status, retryAfter, lang);
}

Response Application::refuse(const Request& request, const ErrorKind& kind) {
    std::unique_lock lock(mutex);
    return failure(request, kind.code, kind.status, 0, "");
}

Response Application::failure(const Request& request, const std::string& code, int status,
                              std::int64_t retryAfter, std::string lang) {
    if (lang.empty()) {
        lang = "en_US";
        try {
            lang = assets->chooseLocale(knownSettings(), request);
        } catch (const std::exception&) {
            // English stands when the database cannot say more.
        }
    }
    std::string message = app::errorMessage(assets->texts(lang), code);

    if (app::answersInJson(request.path)) {
        Json::Value envelope;
        envelope["error"]["code"] = code;
        envelope["error"]["message"] = message;
        // How long a refused sign-in must wait, for the sign-in page to say.
        if (retryAfter > 0) envelope["error"]["retry_after"] = Json::Int64(retryAfter);
        return data(envelope, status);
    }
    std::string content = "<h1>" + escape(message) + "</h1><p><a href=\"/\">Zentally</a></p>";
    Response response(status, "text/html; charset=utf-8",
                      app::render(assets->templates().layout,
                                  {{"locale", app::documentLanguage(lang)}, {"title", message}},
                                  {{"content", content}}));
    return response;
}

const Json::Value& Application::knownSettings() {
    if (!reads.settings) {
        reads.settings = settingsRow(*repository);
    }
    return *reads.settings;
}

Response Application::dispatch(const Request& request, std::unique_lock<std::mutex>& lock,
                               std::string& lang) {
    app::noticeChangesElsewhere(*repository, reads, sessions);
    if (request.method == "GET") return route(request, lock, lang);
    // Whatever a request other than a GET did, the ledger is read again after it.
    try {
        Response response = route(request, lock, lang);
        app::afterOwnWrites(*repository, reads, sessions);
        return response;
    } catch (...) {
        app::afterOwnWrites(*repository, reads, sessions);
        throw;
    }
}

Response Application::route(const Request& request, std::unique_lock<std::mutex>& lock,
                            std::string& lang) {
    using namespace app;
    RequestContext context(request, lock, knownSettings());
    // The handlers read the query values raw, as numbers and column names; a value that
    // decodes to anything but UTF-8 text is refused like a body that does.
    for (const auto& [name, value] : request.query) decode(value);
    context.today = readersToday(request.today, static_cast<std::int64_t>(std::time(nullptr)));
    context.get = request.method == "GET";
    context.post = request.method == "POST";
    context.api = request.path.starts_with("/api/v1/");
    context.jsonFailures = answersInJson(request.path);
    context.installed = !context.settings.isNull();
    context.lang = assets->chooseLocale(context.settings, request);
    context.texts = &assets->texts(context.lang);

    Services services{config, *repository, *assets, sessions, reads, setupToken, whileDeriving};
    if (const Route* route = firstMatch(publicRoutes(), context))
        return route->handler(services, context);
    if (!context.installed) {
        if (const Route* route = firstMatch(setupRoutes, context))
            return route->handler(services, context);
        throw Error(errors::notFound);
    }
    sessions.purge(context.now);
    // A script's token is taken before anything a browser would send: a cookie that came
    // with it is not looked at, and no sign-in or setup path answers it.
    if (!request.authorization.empty()) {
        tokenGate(services, context);
        lang = context.lang;
        Response response = signedIn(services, context);
        response.cookie.clear();  // a token never opens a session, nor ends one
        return response;
    }
    if (const Route* route = firstMatch(openRoutes, context))
        return route->handler(services, context);
    if (auto redirect = gate(services, context)) return *redirect;
    // A signed-in user's failures are told in his own language.
    lang = context.lang;
    return signedIn(services, context);
}

}  // namespace ztl
