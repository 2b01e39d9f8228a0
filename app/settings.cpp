// The administrator's endpoints: instance settings, backup download and restore, and the
// plugin list with enabling and disabling; also the plugin pages every signed-in user sees
// once a plugin is enabled, and the restore handler that first-run setup shares.
#include "app/context.h"
#include "core/text.h"
#include "storage/storage.h"

namespace ztl {

namespace {

// The members a PATCH may carry. The same list fills in what the client left out and bounds the
// size of the input, so a new setting needs an entry here, a value in settingsValues and a column
// in the UPDATE.
const char* const settingsMembers[] = {"instance_name", "lang", "default_currency", "theme"};

}  // namespace

void Application::Context::requireAdmin() const {
    if (role != 1) throw Error("forbidden", 403);
}

// Pairs the plugin rows with the manifests held in memory, matched by the path column. A row whose
// manifest is gone stays in the full list without a label; enabledOnly drops it even while its
// enabled column is 1.
Json::Value Application::Context::pluginList(bool enabledOnly) const {
    Json::Value list(Json::arrayValue);
    Json::Value rows = application.repository->query(
        "SELECT id,name,path,enabled FROM ztl_plugins ORDER BY id", {});
    for (Json::Value& row : rows) {
        auto manifest = application.manifests.find(row["path"].asString());
        bool available = manifest != application.manifests.end();
        if (enabledOnly && (!available || row["enabled"].asInt64() != 1)) continue;
        row["available"] = available;
        if (available) row["label"] = manifest->second.menuLabel;
        list.append(row);
    }
    return list;
}

// The path must start with "/plugins/": "/plugins/notes" gives the id "notes". An unknown, a
// disabled and a removed plugin all end in the same 404.
Response Application::Context::pluginPage() const {
    std::string id = request.path.substr(std::string_view("/plugins/").size());
    auto manifest = application.manifests.find(id);
    if (manifest == application.manifests.end() ||
        application.repository->query("SELECT id FROM ztl_plugins WHERE path=? AND enabled=1", {id})
            .empty())
        throw Error("not_found", 404);
    const Plugin& plugin = manifest->second;
    return page(plugin.menuLabel,
                "<h1>" + escape(plugin.menuLabel) + "</h1><p>" + escape(plugin.text) + "</p>",
                session->csrf);
}

Response Application::Context::pluginAdmin() {
    const std::string& path = request.path;
    if (get && path == "/plugins")
        return workspacePage(localText("plugins"), "plugins", session->csrf);
    if (get && path == "/api/v1/plugins") return data(pluginList(false), 200);
    constexpr std::string_view prefix = "/api/v1/plugins/";
    if (!post || !path.starts_with(prefix)) throw Error("method", 405);

    // Splits at the first slash: "7/enable" gives row 7 and "enable", while "7/enable/again" gives
    // the action "enable/again", which is refused below.
    std::string rest = path.substr(prefix.size());
    std::size_t slash = rest.find('/');
    if (slash == std::string::npos) throw Error("not_found", 404);
    // The number is parsed before the action is checked, so "abc/enable" fails as invalid input
    // and not as a missing page.
    std::int64_t rowId = integer(rest.substr(0, slash));
    std::string action = rest.substr(slash + 1);
    if (action != "enable" && action != "disable") throw Error("not_found", 404);
    Repository& repository = *application.repository;
    Json::Value row =
        single(repository.query("SELECT path FROM ztl_plugins WHERE id=?", {Json::Int64(rowId)}));
    bool enable = action == "enable";
    // Only enabling needs the manifest. A plugin whose folder was removed can still be switched
    // off.
    if (enable && !application.manifests.count(row["path"].asString()))
        throw Error("constraint", 409);
    repository.execute("UPDATE ztl_plugins SET enabled=? WHERE id=?",
                       {enable ? 1 : 0, Json::Int64(rowId)});
    return data(pluginList(false), 200);
}

Response Application::Context::settingsRoute() {
    if (get && request.path == "/settings") {
        // A copy, because the instance name is added for this page alone. Entries of values are
        // escaped when rendered; those of raw are finished HTML and go in as they are.
        app::Texts values = texts;
        values["current_instance"] = settings["instance_name"].asString();
        app::Texts raw = {
            {"languages", languageOptions(lang)},
            {"themes", themeOptions()},
            {"currencies", currencyOptions(settings["default_currency"].asString())},
            {"restore_form", restoreForm(session->csrf, false)},
        };
        std::string body = app::render(application.settingsTemplate, values, raw);
        return page(localText("settings"), body, session->csrf);
    }
    if (get) return data(settings, 200);
    if (request.method != "PATCH") throw Error("method", 405);

    Json::Value input = app::inputFor(request);
    // Must come before the gaps are filled: afterwards an empty input would hold all four members
    // and pass as an update.
    if (input.empty()) throw Error("invalid_input", 422);
    for (const char* member : settingsMembers)
        if (!input.isMember(member)) input[member] = settings[member];
    // After filling, exactly four members means that no foreign one came along. {"theme":"dark"}
    // grows to four, {"theme":"dark","extra":1} to five.
    if (input.size() != std::size(settingsMembers)) throw Error("invalid_input", 422);
    std::vector<Json::Value> values = settingsValues(input);
    Repository& repository = *application.repository;
    // Needs no WHERE, as setup inserts a single row. The placeholders follow the order in which
    // settingsValues returns its values.
    repository.execute("UPDATE ztl_settings SET instance_name=?,lang=?,default_currency=?,theme=?",
                       values);
    // Read back from the table, since the settings member is not refreshed by the update.
    return data(single(repository.query("SELECT * FROM ztl_settings", {})), 200);
}

Response Application::Context::backup() {
    if (!get) throw Error("method", 405);
    Response response(200, "application/vnd.sqlite3", downloadBackup(*application.repository));
    response.filename = "zentally-backup.sqlite";
    return response;
}

Response Application::Context::restore(bool setupMode) {
    if (!post) throw Error("method", 405);
    // The type is compared exactly; an added parameter or other letter case gives 415.
    if (request.contentType != "application/octet-stream" &&
        request.contentType != "application/vnd.sqlite3")
        throw Error("invalid_input", 415);
    // A pre-check stops here, before the body is used or a session touched.
    if (request.precheck) return Response(204, "text/plain", "");

    Application& owner = application;
    // If this throws, nothing below runs, and sessions and cookie stay as they were.
    restoreBackup(owner.config, request.body, setupMode, [&owner, setupMode](Repository& live) {
        // The restored plugin rows come from where the backup was made, so the plugins present
        // here are registered again.
        owner.registerPlugins(live);
        if (setupMode && owner.config.missing) owner.config.save();
    });
    // Everybody signs in again with the accounts of the restored ledger.
    owner.sessions.clear();
    // The pointer must not outlive the entries just cleared.
    session = nullptr;
    owner.loginFailures = 0;
    Response response(204, "text/plain", "");
    // An empty token yields a cookie with Max-Age=0, which makes the browser drop the old one.
    response.cookie = sessionCookie("");
    return response;
}

}  // namespace ztl
