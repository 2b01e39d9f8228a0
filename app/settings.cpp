// The administrator's endpoints: instance settings, backup download and restore, and the
// plugin list with enabling and disabling; also the plugin pages every signed-in user sees
// once a plugin is enabled, and the restore handler that first-run setup shares.
#include "app/access_tokens.h"
#include "app/handlers.h"
#include "app/input.h"
#include "app/page.h"
#include "core/text.h"
#include "records/ledger_rows.h"
#include "storage/storage.h"

namespace ztl::app {

namespace {

// The members a PATCH may carry. The same list fills in what the client left out and bounds the
// size of the input, so a new setting needs an entry here, a value in settingsValues and a column
// in the UPDATE.
const char* const settingsMembers[] = {"instance_name", "lang", "default_currency", "theme"};

}  // namespace

void requireAdmin(const RequestContext& context) {
    if (!context.role.administrator()) throw Error(errors::forbidden);
}

Json::Value pluginList(const Services& services, bool enabledOnly) {
    Json::Value list(Json::arrayValue);
    Json::Value rows = pluginRows(services.repository);
    const auto& manifests = services.assets.plugins();
    for (Json::Value& row : rows) {
        auto manifest = manifests.find(row["path"].asString());
        bool available = manifest != manifests.end();
        if (enabledOnly && (!available || row["enabled"].asInt64() != 1)) continue;
        row["available"] = available;
        if (available) row["label"] = manifest->second.menuLabel;
        list.append(row);
    }
    return list;
}

Response pluginPage(Services& services, RequestContext& context) {
    std::string id = context.request.path.substr(std::string_view("/plugins/").size());
    const auto& manifests = services.assets.plugins();
    auto manifest = manifests.find(id);
    if (manifest == manifests.end() || !pluginEnabled(services.repository, id))
        throw Error(errors::notFound);
    const Plugin& plugin = manifest->second;
    return page(services, context, plugin.menuLabel,
                "<h1>" + escape(plugin.menuLabel) + "</h1><p>" + escape(plugin.text) + "</p>",
                context.session->csrf);
}

Response pluginAdmin(Services& services, RequestContext& context) {
    requireAdmin(context);
    const std::string& path = context.request.path;
    if (context.get && path == "/plugins")
        return workspacePage(services, context, context.text("plugins"), "plugins");
    if (context.get && path == "/api/v1/plugins") return data(pluginList(services, false), 200);
    constexpr std::string_view prefix = "/api/v1/plugins/";
    if (!context.post || !path.starts_with(prefix)) throw Error(errors::method);

    std::string rest = path.substr(prefix.size());
    std::size_t slash = rest.find('/');
    if (slash == std::string::npos) throw Error(errors::notFound);
    std::int64_t rowId = integer(rest.substr(0, slash));
    std::string action = rest.substr(slash + 1);
    if (action != "enable" && action != "disable") throw Error(errors::notFound);
    Repository& repository = services.repository;
    const std::string pluginFolder = pluginPath(repository, rowId);
    bool enable = action == "enable";
    if (enable && !services.assets.plugins().count(pluginFolder)) throw Error(errors::constraint);
    setPluginEnabled(repository, rowId, enable);
    return data(pluginList(services, false), 200);
}

Response settingsRoute(Services& services, RequestContext& context) {
    requireAdmin(context);
    const Json::Value& settings = context.settings;
    if (context.get && context.request.path == "/settings") {
        Texts values = fieldLimits();
        values.emplace("current_instance", settings["instance_name"].asString());
        Texts raw = {
            {"languages", languageOptions(services.assets, context.lang)},
            {"themes", themeOptions(services.assets, context)},
            {"currencies",
             currencyOptions(services.repository, settings["default_currency"].asString())},
            {"restore_form", restoreForm(services, context, context.session->csrf, false)},
        };
        std::string body = render(services.assets.templates().settings, values, raw, context.texts);
        return page(services, context, context.text("settings"), body, context.session->csrf);
    }
    if (context.get) return data(settings, 200);
    if (context.request.method != "PATCH") throw Error(errors::method);

    Json::Value input = inputFor(context.request);
    if (input.empty()) throw Error(errors::invalidInput);
    for (const char* member : settingsMembers)
        if (!input.isMember(member)) input[member] = settings[member];
    if (input.size() != std::size(settingsMembers)) throw Error(errors::invalidInput);
    std::vector<Json::Value> values = settingsValues(services.assets, input);
    return data(updateSettings(services.repository, values), 200);
}

Response backup(Services& services, RequestContext& context) {
    requireAdmin(context);
    if (!context.get) throw Error(errors::method);
    Response response(200, "application/vnd.sqlite3", downloadBackup(services.repository));
    response.filename = "zentally-backup.sqlite";
    return response;
}

Response settingsRestore(Services& services, RequestContext& context) {
    requireAdmin(context);
    return restore(services, context, false);
}

Response restore(Services& services, RequestContext& context, bool setupMode) {
    const Request& request = context.request;
    if (!context.post) throw Error(errors::method);
    if (request.contentType != "application/octet-stream" &&
        request.contentType != "application/vnd.sqlite3")
        throw Error(errors::unsupportedMediaType);
    if (request.precheck) return Response(204, "text/plain", "");

    Config& config = services.config;
    const Assets& assets = services.assets;
    restoreBackup(config, request.body, setupMode, [&config, &assets, setupMode](Repository& live) {
        registerPlugins(live, assets);
        // A backup is an older moment of the ledger: its tokens include those revoked since,
        // which must not come back to life. The scripts get new ones, as the browsers sign in
        // again.
        dropAccessTokens(live);
        if (setupMode && config.missing) config.save();
    });
    // Everybody signs in again with the accounts of the restored ledger.
    services.sessions.clear();
    context.session = nullptr;
    Response response(204, "text/plain", "");
    response.cookie = sessionCookie(services, "");
    return response;
}

}  // namespace ztl::app
