// The read-only endpoints that give the client its frame and overview: the menu, the
// locale texts for the scripts, the dashboard totals, the paged history of a current or
// savings account, and the about page. Non-administrators see only their own figures.
#include "app/context.h"
#include "core/version.h"
#include "platform/platform.h"

namespace ztl {

namespace {

// Feeds the offset and the reported page_size in history(). The LIMIT there is written as a
// literal 50 in the SQL text, so a change of page size has to touch both places or pages will
// overlap or skip rows.
constexpr std::int64_t historyPageSize = 50;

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

// Sums of one account table's amounts per currency. `owner` is a fixed condition with the
// user's id written in as a decimal number, or empty for everybody.
Json::Value currencyTotals(Repository& repository, const std::string& table,
                           const std::string& owner) {
    // The inner join and GROUP BY give one row for each currency that has at least one matching
    // account, so a user without accounts gets an empty list and not a zero sum. Table and owner
    // become part of the statement text, not bound parameters, so callers must pass fixed names
    // and numeric conditions, not request text.
    return repository.query(
        "SELECT currency.id, currency.iso AS currency, currency.name, SUM(entry.amount) AS "
        "amount FROM " +
            table + " entry JOIN ztl_currencies currency ON currency.id=entry.id_currency" +
            where({owner}) + " GROUP BY currency.id ORDER BY currency.iso,currency.id",
        {});
}

}  // namespace

// Builds the entries in display order: dashboard, resource pages, reports, data tools,
// administration pages, plugins, about. The order of the appends is the order in the answer, and
// the tests compare it exactly.
Response Application::Context::menu() const {
    Json::Value items(Json::arrayValue);
    menuItem(items, "/", localText("dashboard"), "");
    for (const Resource& resource : resources) {
        const std::string& path = resource.path;
        if (!reachable(resource, role)) continue;
        const bool administration = resource.administratorsOnly;
        std::string group;
        // The first matching branch wins. rfind with start 0 tests for a prefix, while the income
        // and expense tests match anywhere, so "planned-income" and "expense-categories" find
        // their groups by substring. Administration comes last and catches what is left, such as
        // "users"; "debts" matches nothing and stays without a group.
        if (path.rfind("accounts/", 0) == 0)
            group = localText("accounts");
        else if (contains(path, "income"))
            group = localText("income_group");
        else if (contains(path, "expense"))
            group = localText("expense_group");
        else if (path == "countries" || path == "currencies" || path == "banks")
            group = localText("reference");
        else if (administration)
            group = localText("administration");
        menuItem(items, "/" + path, localText(resource.labelKey), group);
    }
    // Report paths already begin with a slash, unlike resource paths, so none is added here.
    for (const auto& report : app::reportPages)
        menuItem(items, report.path, localText(report.titleKey), localText("reports"));
    if (role != 3)
        menuItem(items, "/data/import", localText("import_file"), localText("data_tools"));
    menuItem(items, "/data/export", localText("export_file"), localText("data_tools"));
    if (role == 1) {
        menuItem(items, "/settings", localText("settings"), localText("administration"));
        menuItem(items, "/plugins", localText("plugins"), localText("administration"));
    }
    for (const Json::Value& plugin : pluginList(true))
        menuItem(items, "/plugins/" + plugin["path"].asString(), plugin["label"].asString(),
                 localText("plugins"));
    menuItem(items, "/about", localText("about"), "");
    return data(items, 200);
}

// Everything after the prefix is the locale id, slashes included, so "en_US/x" is looked up whole
// and ends as not_found.
Response Application::Context::localeTexts() const {
    std::string id = request.path.substr(std::string_view("/api/v1/i18n/").size());
    auto locale = application.locales.find(id);
    if (locale == application.locales.end()) throw Error("not_found", 404);
    Json::Value answer(Json::objectValue);
    // English goes in first and the chosen locale overwrites it key by key. A locale that
    // translates just "dashboard" still answers "settings" in English; with the loops swapped,
    // English would replace the translations.
    for (const auto& [key, text] : application.locales.at("en_US")) answer[key] = text;
    for (const auto& [key, text] : locale->second) answer[key] = text;
    return data(answer, 200);
}

Response Application::Context::dashboard() const {
    // Two spellings of the same condition: account tables carry id_user themselves, while debts
    // and expenses reach their owner through the joined current account. Role 1 gets empty
    // conditions and so the figures of all users.
    std::string owner = role == 1 ? "" : "id_user=" + std::to_string(userId);
    std::string accountOwner = role == 1 ? "" : "account.id_user=" + std::to_string(userId);
    Repository& repository = *application.repository;
    Json::Value answer;
    answer["current_accounts"] = currencyTotals(repository, "ztl_accounts_current", owner);
    answer["savings_accounts"] = currencyTotals(repository, "ztl_accounts_savings", owner);
    answer["credit_accounts"] = currencyTotals(repository, "ztl_accounts_credit", owner);
    // A debt takes both its owner and its currency from its current account, hence the extra join
    // before the sums are grouped.
    answer["debts"] = repository.query(
        "SELECT currency.id,currency.iso AS currency,currency.name,SUM(entry.amount) AS amount "
        "FROM ztl_debts entry JOIN ztl_accounts_current account ON account.id=entry.id_account "
        "JOIN ztl_currencies currency ON currency.id=account.id_currency" +
            where({accountOwner}) + " GROUP BY currency.id ORDER BY currency.iso,currency.id",
        {});
    // Here the currency comes from the expense itself, not from its account. The id breaks ties
    // between equal dates, which keeps the choice of eight rows stable.
    answer["recent_expenses"] = repository.query(
        "SELECT entry.id,entry.name,entry.amount,entry.date,currency.iso AS currency FROM "
        "ztl_expenses entry JOIN ztl_accounts_current account ON account.id=entry.id_account "
        "JOIN ztl_currencies currency ON currency.id=entry.id_currency" +
            where({accountOwner}) + " ORDER BY entry.date DESC,entry.id DESC LIMIT 8",
        {});
    return data(answer, 200);
}

Response Application::Context::history(const Resource& resource, std::int64_t id) const {
    Repository& repository = *application.repository;
    // The account lookup runs before the split into page and API answer, so a foreign or unknown
    // account is refused in both forms.
    Json::Value account = browse(repository, resource, request, role, userId, id);
    Json::Value currency = single(repository.query("SELECT iso,name FROM ztl_currencies WHERE id=?",
                                                   {account["id_currency"]}));
    // The HTML form returns just the shell with its route; the filters and the page number are
    // checked in the API form below.
    if (!api)
        return workspacePage(localText("history"),
                             resource.path + "/" + std::to_string(id) + "/history", session->csrf);

    // Parameters are positional, so each condition added must push its value in the same step and
    // in the same order.
    std::vector<Json::Value> params = {Json::Int64(id)};
    std::vector<std::string> conditions = {"id_account=?"};
    for (const char* name : {"from", "to"}) {
        if (!request.query.count(name)) continue;
        std::int64_t value = queryInt(request, name, 0);
        checkTime(value);
        params.push_back(Json::Int64(value));
        // Both bounds are inclusive. If from lies after to, nothing matches and the answer is an
        // empty page, not an error.
        conditions.push_back(std::string(name) == "from" ? "date>=?" : "date<=?");
    }
    std::string table = resource.path == "accounts/current" ? "ztl_account_history_current"
                                                            : "ztl_account_history_savings";
    std::int64_t page = queryInt(request, "page", 1);
    // Pages count from 1; the bounds keep the offset computed below from being negative or growing
    // without limit.
    if (page < 1 || page > lastPage) throw Error("invalid_input", 422);
    std::string clause = where(conditions);
    Json::Value total =
        single(repository.query("SELECT count(*) AS count FROM " + table + clause, params));
    // The offset is pushed after the count query has run, because that statement has no
    // placeholder for it. Page 2 gives (2 - 1) * 50 = 50 rows to skip.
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

Response Application::Context::about() const {
    // Works on a copy of the locale texts, so the template can mix labels and these values in one
    // map. render() escapes them here, and page() then inserts the finished body as it is.
    app::Texts values = texts;
    values["server_os"] = platform::operatingSystem();
    values["server_architecture"] = platform::architecture();
    values["sqlite_runtime"] =
        single(application.repository->query("SELECT sqlite_version() AS version", {}))["version"]
            .asString();
    values["db_schema"] = settings["db_version"].asString();
    values["app_version"] = programVersion;
    std::string body = app::render(application.aboutTemplate, values, {});
    return page(localText("about"), body, session->csrf);
}

}  // namespace ztl
