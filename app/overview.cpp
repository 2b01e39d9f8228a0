// The read-only endpoints that give the client its frame and overview: the menu, the
// locale texts for the scripts, the dashboard totals, the paged history of a current or
// savings account, and the about page. Non-administrators see only their own figures.
#include "app/handlers.h"
#include "app/page.h"
#include "core/version.h"
#include "platform/platform.h"
#include "records/balance_history.h"
#include "records/selection.h"
#include "reports/reports.h"
#include "storage/storage.h"

namespace ztl::app {

namespace {

// The group travels as the translated text, so entries belong together when their group strings
// are equal; an empty string means the entry has no group.
void menuItem(Json::Value& menu, const std::string& href, const std::string& label,
              const std::string& group) {
    Json::Value item;
    item["href"] = href;
    item["label"] = label;
    item["group"] = group;
    menu.append(item);
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

Response menu(Services& services, RequestContext& context) {
    const Role role = context.role;
    Json::Value items(Json::arrayValue);
    menuItem(items, "/", context.text("dashboard"), "");
    for (const Resource& resource : resources) {
        const std::string& path = resource.path;
        if (!reachable(resource, role)) continue;
        const bool administration = resource.administratorsOnly;
        std::string group;
        if (path.rfind("accounts/", 0) == 0 || path == "transfers")
            group = context.text("accounts");
        else if (contains(path, "income"))
            group = context.text("income_group");
        else if (contains(path, "expense") || path == "budgets")
            group = context.text("expense_group");
        else if (path == "countries" || path == "currencies" || path == "banks")
            group = context.text("reference");
        else if (administration)
            group = context.text("administration");
        menuItem(items, "/" + path, context.text(resource.labelKey), group);
    }
    for (const auto& report : reportPages)
        menuItem(items, std::string(report.path), context.text(std::string(report.titleKey)),
                 context.text("reports"));
    if (role.mayImport())
        menuItem(items, "/data/import", context.text("import_file"), context.text("data_tools"));
    menuItem(items, "/data/export", context.text("export_file"), context.text("data_tools"));
    // The trash is for putting back: its page is offered to those who write.
    if (role.mayWrite())
        menuItem(items, "/trash", context.text("trash.title"), context.text("data_tools"));
    if (role.administrator()) {
        menuItem(items, "/changes", context.text("changes.title"), context.text("administration"));
        menuItem(items, "/settings", context.text("settings"), context.text("administration"));
        menuItem(items, "/plugins", context.text("plugins"), context.text("administration"));
    }
    for (const Json::Value& plugin : pluginList(services, true))
        menuItem(items, "/plugins/" + plugin["path"].asString(), plugin["label"].asString(),
                 context.text("plugins"));
    menuItem(items, "/about", context.text("about"), "");
    return data(items, 200);
}

Response localeTexts(Services& services, RequestContext& context) {
    std::string id = context.request.path.substr(std::string_view("/api/v1/i18n/").size());
    if (!services.assets.hasLocale(id)) throw Error(errors::notFound);
    Json::Value answer(Json::objectValue);
    for (const auto& [key, text] : services.assets.texts(id)) answer[key] = text;
    return data(answer, 200);
}

Response dashboardPage(Services& services, RequestContext& context) {
    return workspacePage(services, context, context.text("dashboard"), "dashboard");
}

Response dashboard(Services& services, RequestContext& context) {
    return data(dashboardOverview(services.repository, context.role, context.userId), 200);
}

Response history(Services& services, RequestContext& context, const Resource& resource,
                 std::int64_t id) {
    Repository& repository = services.repository;
    const Request& request = context.request;
    Json::Value account = browse(repository, resource, request, context.role, context.userId, id);
    if (!context.api)
        return workspacePage(services, context, context.text("history"),
                             resource.path + "/" + std::to_string(id) + "/history");
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> to;
    if (request.query.count("from")) from = queryInt(request, "from", 0);
    if (request.query.count("to")) to = queryInt(request, "to", 0);
    return data(balanceHistoryPage(repository, resource, id, account["id_currency"], from, to,
                                   queryInt(request, "page", 1)),
                200);
}

Response about(Services& services, RequestContext& context) {
    Texts values = {
        {"server_os", platform::operatingSystem()},
        {"server_architecture", platform::architecture()},
        {"sqlite_runtime", engineVersion()},
        {"db_schema", context.settings["db_version"].asString()},
        {"app_version", std::string(programVersion)},
    };
    std::string body = render(services.assets.templates().about, values, {}, context.texts);
    return page(services, context, context.text("about"), body, context.session->csrf);
}

}  // namespace ztl::app
