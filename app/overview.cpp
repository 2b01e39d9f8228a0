// The read-only endpoints that give the client its frame and overview: the menu, the
// locale texts for the scripts, the dashboard totals, the paged history of a current or
// savings account, and the about page. Non-administrators see only their own figures.
#include "app/handlers.h"
#include "app/page.h"
#include "core/version.h"
#include "platform/platform.h"
#include "records/visibility.h"

namespace ztl::app {

namespace {

constexpr std::int64_t historyPageSize = 50;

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

// Sums of the amounts per currency of the accounts of one account table that the user sees.
Json::Value currencyTotals(Repository& repository, const std::string& table,
                           const RequestContext& context) {
    const AccountCondition owner = visibleAccounts(context.role, context.userId, table, "entry");
    return repository.query(
        "SELECT currency.id, currency.iso AS currency, currency.name, ztl_sum(entry.amount) AS "
        "amount FROM " +
            table + " entry JOIN ztl_currencies currency ON currency.id=entry.id_currency" +
            where({owner.sql}) + " GROUP BY currency.id ORDER BY currency.iso,currency.id",
        owner.params);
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
        menuItem(items, report.path, context.text(report.titleKey), context.text("reports"));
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
    const AccountCondition accountOwner =
        visibleAccounts(context.role, context.userId, "ztl_accounts_current", "account");
    Repository& repository = services.repository;
    Json::Value answer;
    answer["current_accounts"] = currencyTotals(repository, "ztl_accounts_current", context);
    answer["savings_accounts"] = currencyTotals(repository, "ztl_accounts_savings", context);
    answer["credit_accounts"] = currencyTotals(repository, "ztl_accounts_credit", context);
    answer["debts"] = repository.query(
        "SELECT currency.id,currency.iso AS currency,currency.name,ztl_sum(entry.amount) AS amount "
        "FROM ztl_debts entry JOIN ztl_accounts_current account ON account.id=entry.id_account "
        "JOIN ztl_currencies currency ON currency.id=account.id_currency" +
            where({accountOwner.sql}) + " GROUP BY currency.id ORDER BY currency.iso,currency.id",
        accountOwner.params);
    answer["recent_expenses"] = repository.query(
        "SELECT entry.id,entry.name,entry.amount,entry.date,currency.iso AS currency FROM "
        "ztl_expenses entry JOIN ztl_accounts_current account ON account.id=entry.id_account "
        "JOIN ztl_currencies currency ON currency.id=entry.id_currency" +
            where({accountOwner.sql}) + " ORDER BY entry.date DESC,entry.id DESC LIMIT 8",
        accountOwner.params);
    return data(answer, 200);
}

Response history(Services& services, RequestContext& context, const Resource& resource,
                 std::int64_t id) {
    Repository& repository = services.repository;
    const Request& request = context.request;
    Json::Value account = browse(repository, resource, request, context.role, context.userId, id);
    Json::Value currency = single(repository.query("SELECT iso,name FROM ztl_currencies WHERE id=?",
                                                   {account["id_currency"]}));
    if (!context.api)
        return workspacePage(services, context, context.text("history"),
                             resource.path + "/" + std::to_string(id) + "/history");

    std::vector<Json::Value> params = {Json::Int64(id)};
    std::vector<std::string> conditions = {"id_account=?"};
    for (const char* name : {"from", "to"}) {
        if (!request.query.count(name)) continue;
        std::int64_t value = queryInt(request, name, 0);
        checkTime(value);
        params.push_back(Json::Int64(value));
        conditions.push_back(std::string(name) == "from" ? "date>=?" : "date<=?");
    }
    std::string table = resource.path == "accounts/current" ? "ztl_account_history_current"
                                                            : "ztl_account_history_savings";
    std::int64_t page = queryInt(request, "page", 1);
    if (page < 1 || page > lastPage) throw Error(errors::invalidInput);
    std::string clause = where(conditions);
    Json::Value total =
        single(repository.query("SELECT count(*) AS count FROM " + table + clause, params));
    params.push_back(Json::Int64((page - 1) * historyPageSize));
    Json::Value answer;
    answer["total"] = total["count"];
    answer["items"] = repository.query("SELECT id,id_account,date,amount FROM " + table + clause +
                                           " ORDER BY date DESC,id DESC LIMIT 50 OFFSET ?",
                                       params);
    answer["page"] = Json::Int64(page);
    answer["page_size"] = Json::Int64(historyPageSize);
    answer["currency"] = currency;
    return data(answer, 200);
}

Response about(Services& services, RequestContext& context) {
    Texts values = {
        {"server_os", platform::operatingSystem()},
        {"server_architecture", platform::architecture()},
        {"sqlite_runtime",
         single(services.repository.query("SELECT sqlite_version() AS version", {}))["version"]
             .asString()},
        {"db_schema", context.settings["db_version"].asString()},
        {"app_version", std::string(programVersion)},
    };
    std::string body = render(services.assets.templates().about, values, {}, context.texts);
    return page(services, context, context.text("about"), body, context.session->csrf);
}

}  // namespace ztl::app
