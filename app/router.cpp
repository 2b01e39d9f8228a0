// The router: the one door of the application. `handle` serialises the requests and
// turns failures into answers; the Context runs the router's checks in their fixed order,
// first match answers. The order matters: the public assets come before the setup rules,
// the setup paths close once installed, and the session gate runs before every handler
// that is not sign-in.
#include <iostream>
#include <string_view>

#include "app/assets.h"
#include "app/context.h"
#include "core/file.h"
#include "core/json.h"
#include "core/password.h"
#include "core/text.h"
#include "core/version.h"
#include "portability/portability.h"

namespace ztl {

namespace app {

// Pairs each report page with the text key of its title. signedInGet() compares the whole path and
// uses it without the leading slash as the workspace route: "/reports/spending" gives the title
// "spending_timeline" and the route "reports/spending".
const std::vector<ReportPage> reportPages = {
    {"/reports/expense-categories", "expense_breakdown"},
    {"/reports/spending", "spending_timeline"},
    {"/reports/estimates", "estimates"},
    {"/reports/balances", "balance_timeline"},
    {"/reports/balance-projection", "balance_projection"},
    {"/reports/fund-distribution", "fund_distribution"},
};

}  // namespace app

namespace {

// The complete list of script paths that are served. A request must equal one of them before its
// path is turned into a file name, so a new script has to be added here to be reachable.
const std::string_view scripts[] = {"/assets/js/menu.js", "/assets/js/app.js",
                                    "/assets/js/workflows.js", "/assets/js/import-file.js"};

// How long an import preview may be committed.
constexpr std::chrono::seconds importLifetime{600};

}  // namespace

Response Application::handle(const Request& request) {
    // Held until the answer is complete, error answers included, so the sessions and the
    // repository are used by one request at a time.
    std::lock_guard lock(mutex);
    std::string code;
    int status = 500;
    try {
        return dispatch(request);
    } catch (const Error& error) {
        code = error.what();
        status = error.status;
    } catch (const std::exception&) {
        // The exception's own text may hold request data or paths; it stays out of the log.
        code = "internal";
        std::cerr << "Request failed with an internal error" << std::endl;
    }

    // The language is worked out again here because the Context of the failed request is gone, or
    // its constructor may be what threw. The assignment happens after the query has succeeded, so
    // a failing database leaves "en_US" in place.
    std::string lang = "en_US";
    try {
        Json::Value rows = repository->query("SELECT * FROM ztl_settings LIMIT 1", {});
        lang = chooseLocale(rows.empty() ? Json::Value() : rows[0], request);
    } catch (const std::exception&) {
        // English stands when the database cannot say more.
    }
    // The English message is the fallback; a text under "errors." plus the code in the chosen
    // locale replaces it. A locale that lacks one error text therefore still gives a usable
    // message.
    std::string message = app::errorMessage(locales.at("en_US"), code);
    if (auto text = locales.at(lang).find("errors." + code); text != locales.at(lang).end())
        message = text->second;

    if (request.path.starts_with("/api/")) {
        Json::Value envelope;
        envelope["error"]["code"] = code;
        envelope["error"]["message"] = message;
        return data(envelope, status);
    }
    // The message is escaped here because content goes in as raw markup, while the same message as
    // title is escaped by render(). The layout's other placeholders get no value and come out
    // empty.
    std::string content = "<h1>" + escape(message) + "</h1><p><a href=\"/\">Zentally</a></p>";
    Response response(
        status, "text/html; charset=utf-8",
        app::render(layoutTemplate, {{"locale", app::documentLanguage(lang)}, {"title", message}},
                    {{"content", content}}));
    return response;
}

// Once a settings row exists it alone decides, and ?lang is ignored: with de_DE configured,
// ?lang=en_US still gives de_DE. Before that ?lang is used. A name that is not a loaded locale,
// such as xx_XX, ends as en_US, so the result can be passed to locales.at() as long as en_US is
// loaded.
std::string Application::chooseLocale(const Json::Value& settings, const Request& request) const {
    std::string lang;
    if (settings.isObject()) {
        lang = settings["lang"].asString();
    } else if (auto chosen = request.query.find("lang"); chosen != request.query.end()) {
        lang = chosen->second;
    }
    return locales.count(lang) ? lang : "en_US";
}

// Takes the time once, so all expiry checks of a request compare with the same moment, and reads
// the settings row afresh, so a changed theme or language shows on the next request. The absence
// of that row is what "not installed" means.
Application::Context::Context(Application& application, const Request& request)
    : application(application), request(request), now(Clock::now()) {
    get = request.method == "GET";
    post = request.method == "POST";
    api = request.path.starts_with("/api/v1/");
    Json::Value rows = application.repository->query("SELECT * FROM ztl_settings LIMIT 1", {});
    installed = !rows.empty();
    settings = installed ? rows[0] : Json::Value();
    lang = application.chooseLocale(settings, request);
    // English first, then the chosen locale over it, so a key missing from a translation shows its
    // English text.
    texts = application.locales.at("en_US");
    for (const auto& [key, text] : application.locales.at(lang)) texts[key] = text;
}

Response Application::Context::route() {
    if (auto answer = publicRoutes()) return *answer;
    return installed ? installedRoutes() : setupRoutes();
}

// Answers without a session, before and after installation. Other methods than GET fall through to
// the later rules: POST /assets/theme.css is a 404 during setup.
std::optional<Response> Application::Context::publicRoutes() {
    if (!get) return std::nullopt;
    for (std::string_view name : scripts)
        if (request.path == name) return script();
    if (request.path == "/assets/theme.css") return themeSheet();
    if (request.path == "/api/v1/system/health") {
        Json::Value health;
        health["status"] = installed ? "ready" : "setup";
        return data(health, 200);
    }
    if (request.path == "/api/v1/system/version") {
        Json::Value version;
        version["version"] = programVersion;
        return data(version, 200);
    }
    // After installation "/" is left to the session gate and the dashboard.
    if (!installed && request.path == "/") return app::redirect("/setup");
    return std::nullopt;
}

// Expects a path from the scripts list: "/assets/js/app.js" loses "/assets/" and is read as
// js/app.js below the share folder.
Response Application::Context::script() const {
    std::string relative = request.path.substr(std::string_view("/assets/").size());
    return Response(200, "text/javascript; charset=utf-8",
                    readFile(application.config.share / relative));
}

// A theme that is not among themeFiles, or a request before there are settings, gets the default
// theme, so the page keeps a style sheet.
Response Application::Context::themeSheet() const {
    std::string theme = settings.isObject() ? settings["theme"].asString() : "";
    if (!application.themeFiles.count(theme)) theme = "default";
    // The files are checked again now: a theme directory may have changed since start-up.
    auto checked = [&](const std::string& name) {
        const std::filesystem::path& file = application.themeFiles.at(name);
        if (!app::contained(application.config.themes, file)) throw Error("not_found", 404);
        return file;
    };
    std::filesystem::path file = checked(theme);
    std::string body;
    // The dark sheet holds additions to the default one. It must come second, because of two
    // equally specific CSS rules the later one wins. The newline keeps the files apart if the
    // first does not end with one.
    if (theme == "dark") body = readFile(checked("default")) + "\n";
    body += readFile(file);
    return Response(200, "text/css; charset=utf-8", body);
}

// Both paths are compared whole, so "/setup/" is a 404, while a wrong method on "/setup" is a 405.
Response Application::Context::setupRoutes() {
    if (request.path == "/api/v1/setup/restore") {
        // Checked before restore() is entered, so a request without the setup token gets 403 and
        // changes nothing.
        if (request.csrf != application.setupToken) throw Error("csrf", 403);
        return restore(true);
    }
    if (request.path != "/setup") throw Error("not_found", 404);
    if (get) return setupPage();
    if (post) return setupSubmit();
    throw Error("method", 405);
}

Response Application::Context::installedRoutes() {
    const std::string& path = request.path;
    // Stands before the gate, so these paths answer 404 to a visitor without a session instead of
    // sending him to the login page.
    if (path == "/setup" || path.starts_with("/setup/") || path == "/api/v1/setup/restore")
        throw Error("not_found", 404);
    // Expired sessions go before sign-in and gate look at the table, so neither can meet one. A
    // session whose expiry equals now has already ended.
    std::erase_if(application.sessions,
                  [&](const auto& entry) { return entry.second.expires <= now; });
    if (path == "/login" || path == "/api/v1/auth/login") return signIn();
    // The code below dereferences session without a check and so depends on the gate having run.
    if (auto redirect = gate()) return *redirect;
    try {
        if (auto answer = get ? signedInGet() : signedInOther()) return *answer;
        if (auto answer = sharedRoutes()) return *answer;
        throw Error("not_found", 404);
    } catch (const Error& error) {
        // API calls and form posts go on to handle(), which answers with JSON or the bare error
        // page. Exceptions that are not an Error pass this handler altogether and become a 500
        // there.
        if (api || !get) throw;
        // A signed-in person who opens a page he may not see, or one that does not exist,
        // keeps the frame (menu, user, sign-out) and a way back.
        std::string message = app::errorMessage(texts, error.what());
        Response answer = page(message,
                               "<h1>" + escape(message) + "</h1><p><a href=\"/\">" +
                                   escape(localText("back_to_dashboard")) + "</a></p>",
                               session->csrf);
        // page() builds an ordinary page, so the status of the error is put in afterwards.
        answer.status = error.status;
        return answer;
    }
}

// An empty result means the path is not one of these, and sharedRoutes() gets its turn.
std::optional<Response> Application::Context::signedInGet() {
    const std::string& path = request.path;
    if (path == "/api/v1/auth/me") return me();
    if (path.starts_with("/api/v1/i18n/")) return localeTexts();
    if (path == "/api/v1/ui/menu") return menu();
    if (path.starts_with("/api/v1/lookups/")) {
        std::int64_t page = queryInt(request, "page", 1);
        if (page < 1 || page > lastPage) throw Error("invalid_input", 422);
        return data(
            lookup(*application.repository,
                   std::string_view(path).substr(std::string_view("/api/v1/lookups/").size()), role,
                   userId, page),
            200);
    }
    if (path == "/data/import") {
        // Repeated in signedInOther(), since the import API can be called without opening this
        // page.
        if (role == 3) throw Error("forbidden", 403);
        return workspacePage(localText("import_file"), "data/import", session->csrf);
    }
    if (path == "/data/export")
        return workspacePage(localText("export_file"), "data/export", session->csrf);
    if (path.starts_with("/reports/")) {
        for (const auto& report : app::reportPages)
            if (path == report.path)
                return workspacePage(localText(report.titleKey), path.substr(1), session->csrf);
        throw Error("not_found", 404);
    }
    if (path.starts_with("/api/v1/reports/"))
        return data(
            report(*application.repository,
                   std::string_view(path).substr(std::string_view("/api/v1/reports/").size()),
                   request.query, role, userId),
            200);
    if (path == "/about") return about();
    if (path.starts_with("/plugins/")) return pluginPage();
    return std::nullopt;
}

std::optional<Response> Application::Context::signedInOther() {
    const std::string& path = request.path;
    if (post && path == "/api/v1/auth/logout") return signOut();
    // Preview and download share one handler; the flag made from the path tells them apart.
    if (post && (path == "/api/v1/export/preview" || path == "/api/v1/export/download"))
        return exportData(*application.repository, app::inputFor(request),
                          path == "/api/v1/export/download", role, userId);
    if (post && (path == "/api/v1/import/preview" || path == "/api/v1/import/commit")) {
        if (role == 3) throw Error("forbidden", 403);
        return importStep();
    }
    return std::nullopt;
}

// Import takes two requests. The preview is kept in the session and handed out with a token; the
// commit sends back the token, a confirmation and the chosen rows, and the records themselves come
// from the kept preview, not from the second request.
Response Application::Context::importStep() {
    Json::Value input = app::inputFor(request);
    Repository& repository = *application.repository;
    if (request.path == "/api/v1/import/preview") {
        Json::Value preview = previewExpenses(repository, input, role, userId);
        // A new token for each preview: a second preview replaces the first, whose token then no
        // longer matches.
        preview["token"] = ztl::token();
        session->pendingImport = preview;
        session->pendingImportExpires = now + importLifetime;
        return data(preview, 200);
    }
    // isBool() comes first so that "true" as a string counts as not confirmed.
    bool confirmed = input["confirm"].isBool() && input["confirm"].asBool();
    // The preview ends exactly 600 seconds after it was made, because of the >=.
    if (!confirmed || session->pendingImport.isNull() || now >= session->pendingImportExpires ||
        input["token"] != session->pendingImport["token"])
        throw Error("preview_needed", 409);
    Json::Value result =
        commitExpenses(repository, session->pendingImport, input["rows"], role, userId);
    // Cleared after the commit has succeeded: a second commit gets 409, whereas one that threw
    // leaves the preview in place for another try within its lifetime.
    session->pendingImport = Json::Value();
    return data(result, 200);
}

// Reached by GET and by the writing methods. The role is checked before each administration
// handler runs, and recordRoute() comes last because it answers or throws for whatever remains.
std::optional<Response> Application::Context::sharedRoutes() {
    const std::string& path = request.path;
    if (path == "/plugins" || path == "/api/v1/plugins" || path.starts_with("/api/v1/plugins/")) {
        requireAdmin();
        return pluginAdmin();
    }
    if (path == "/api/v1/settings/backup" || path == "/api/v1/settings/restore") {
        requireAdmin();
        return path == "/api/v1/settings/backup" ? backup() : restore(false);
    }
    if (path == "/settings" || path == "/api/v1/settings") {
        requireAdmin();
        return settingsRoute();
    }
    if (get && path == "/")
        return workspacePage(localText("dashboard"), "dashboard", session->csrf);
    if (get && path == "/api/v1/dashboard") return dashboard();
    return recordRoute();
}

Response Application::Context::recordRoute() {
    const std::string& path = request.path;
    for (const Resource& resource : resources) {
        std::string base = (api ? "/api/v1/" : "/") + resource.path;
        // The slash is part of the test, so "/accounts/currentx" does not match the resource
        // "accounts/current".
        if (path != base && !path.starts_with(base + "/")) continue;

        // Comes before the id is read, so a user without access gets 403 even for a malformed id.
        if (!reachable(resource, role)) throw Error("forbidden", 403);
        std::int64_t id = 0;
        bool historyPath = false;
        if (path != base) {
            std::string tail = path.substr(base.size() + 1);
            // One kind of subpath exists: "5/history" on the two account resources. The rest is
            // compared from the first slash on, so "5/history/x" is a 404. Then the tail is cut to
            // "5" for integer().
            if (std::size_t slash = tail.find('/'); slash != std::string::npos) {
                bool account =
                    resource.path == "accounts/current" || resource.path == "accounts/savings";
                if (tail.substr(slash) != "/history" || !account) throw Error("not_found", 404);
                historyPath = true;
                tail.resize(slash);
            }
            id = integer(tail);
            // Id 0 stands for the whole list further down, so a written 0 must not get through;
            // "/income/0" is a 404.
            if (id < 1) throw Error("not_found", 404);
        }
        Repository& repository = *application.repository;
        if (historyPath) {
            if (!get) throw Error("method", 405);
            return history(resource, id);
        }
        if (!api) {
            if (!get) throw Error("method", 405);
            std::string route = resource.path;
            if (id) {
                // Called for its exception, not its result: a record that does not exist must give
                // 404 here rather than an empty workspace with status 200.
                browse(repository, resource, request, role, userId, id);
                // Built from the number, so "007" in the path becomes "7" in the route.
                route += "/" + std::to_string(id);
            }
            return workspacePage(localText(resource.labelKey), route, session->csrf);
        }
        if (get) return data(browse(repository, resource, request, role, userId, id), 200);
        bool deleted = false;
        // writeResource() sets deleted when the record was removed; the answer is then an empty
        // 204. Otherwise a POST gives 201 and the other methods 200.
        Json::Value result =
            writeResource(repository, resource, request, role, userId, id, deleted, app::inputFor);
        if (deleted) return Response(204, "application/json", "");
        return data(result, post ? 201 : 200);
    }
    throw Error("not_found", 404);
}

}  // namespace ztl
