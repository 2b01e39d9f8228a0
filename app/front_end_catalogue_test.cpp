#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/front_end_catalogue.h"
#include "core/json.h"
#include "core/password.h"
#include "exchange/exchange.h"
#include "records/limited_rows.h"
#include "records/records.h"
#include "reports/report_fixture.h"
#include "reports/reports.h"

namespace ztl::reporting {
namespace {

std::set<std::string> memberNames(const Json::Value& object) {
    const std::vector<std::string> names = object.getMemberNames();
    return {names.begin(), names.end()};
}

// The text of a dotted locale key ("export.format_csv") in a locale file; empty when missing.
std::string localeText(const YAML::Node& texts, std::string_view key) {
    if (!texts.IsMap()) return "";
    const std::size_t dot = key.find('.');
    const YAML::Node found = texts[std::string(key.substr(0, dot))];
    if (dot != std::string_view::npos) return localeText(found, key.substr(dot + 1));
    return found.IsScalar() ? found.as<std::string>() : "";
}

std::vector<YAML::Node> shippedLocales() {
    std::vector<YAML::Node> locales;
    for (const char* locale : {"en_US", "de_DE"})
        locales.push_back(YAML::LoadFile(
            (fixtures::shareDirectory() / "lang" / (std::string(locale) + ".yaml")).string()));
    return locales;
}

class FrontEndCatalogue : public ReportLedger {
protected:
    // The administrator's export preview of `request`; its offered columns in `columns`.
    Json::Value exportOutcome(const Json::Value& request, Json::Value& columns) {
        const Json::Value answer =
            parseJson(exportData(db(), request, false, admin.role, admin.id).body);
        columns = answer["columns"];
        return answer;
    }
};

TEST_F(FrontEndCatalogue, NamesEveryRecordTypeInMenuOrderAndNoTableBehindIt) {
    const Json::Value records = frontEndCatalogue(db())["records"];
    // The menu's order, written out: the accounts, the money moved, the plans, then what the
    // household keeps beside them.
    const std::vector<std::string> menu = {"accounts/current",
                                           "accounts/savings",
                                           "accounts/credit",
                                           "transfers",
                                           "income",
                                           "planned-income",
                                           "recurring-income",
                                           "expenses",
                                           "planned-expenses",
                                           "recurring-expenses",
                                           "expense-categories",
                                           "budgets",
                                           "debts",
                                           "taxes",
                                           "banks",
                                           "countries",
                                           "currencies",
                                           "users",
                                           "roles"};
    std::vector<std::string> paths;
    for (const Json::Value& type : records) paths.push_back(type["path"].asString());
    EXPECT_EQ(paths, menu);
    std::set<std::string> known(paths.begin(), paths.end());
    for (const Json::Value& type : records) {
        const std::string path = type["path"].asString();
        SCOPED_TRACE(path);
        // Tables, owners and access stay on the server.
        EXPECT_EQ(memberNames(type),
                  (std::set<std::string>{"path", "label_key", "history", "dated", "lookups",
                                         "changes", "own_currency", "references", "longest"}));
        // Bookings, accounts, categories and budgets have a history of changes; reference
        // data does not.
        const std::set<std::string> unrecorded = {"banks", "countries", "currencies", "users",
                                                  "roles"};
        EXPECT_EQ(type["changes"].asBool(), !unrecorded.count(path));
        // What the flags promise the pages, the server does: a type said to have lookups
        // answers them (and another is not found); every reference names a type of the
        // catalogue.
        const std::string lookedUp = outcome([&] { lookup(db(), path, admin.role, admin.id, 1); });
        EXPECT_EQ(lookedUp, type["lookups"].asBool() ? "ok" : "not_found 404");
        for (const std::string& column : type["references"].getMemberNames())
            EXPECT_TRUE(known.count(type["references"][column].asString())) << column;
    }
    auto references = [&](std::string_view path) {
        return json(records[static_cast<Json::ArrayIndex>(&resourceFor(path) - resources.data())]
                           ["references"]);
    };
    EXPECT_EQ(references("expenses"),
              R"({"id_account":"accounts/current","id_category":"expense-categories",)"
              R"("id_currency":"currencies"})");
    EXPECT_EQ(references("transfers"),
              R"({"id_account":"accounts/current","id_to_credit":"accounts/credit",)"
              R"("id_to_current":"accounts/current","id_to_savings":"accounts/savings"})");
    EXPECT_EQ(references("banks"), R"({"id_country":"countries"})");
}

// Whether a type's rows carry a currency of their own is what the server does with them: a
// listing names the row's own currency ("currency") or its account's ("account_currency"), the
// export offers its own currency column or adds the account's after the labels, and the
// currency filter of a report or an export picks the rows by their own currency or by their
// account's. A planned expense in dollars on the euro account tells the two apart.
TEST_F(FrontEndCatalogue, OwnCurrencyIsWhatTheListingsAndTheExportDo) {
    const std::int64_t account = 1;  // the administrator's euro current account
    ASSERT_EQ(db().query("SELECT id_currency FROM ztl_accounts_current WHERE id=?",
                         {Json::Int64(account)})[0]["id_currency"]
                  .asInt64(),
              eur);
    db().execute(
        "INSERT INTO ztl_expenses_planned(id_account,id_currency,name,amount,date,status) "
        "VALUES(?,?,'Dollar plan',5,?,0)",
        {Json::Int64(account), Json::Int64(usd), Json::Int64(day0)});
    const Json::Value records = frontEndCatalogue(db())["records"];
    std::set<std::string> own;
    std::set<std::string> checked;
    for (const Json::Value& type : records) {
        const std::string path = type["path"].asString();
        SCOPED_TRACE(path);
        const Resource& resource = resourceFor(path);
        if (type["own_currency"].asBool()) own.insert(path);
        if (resource.ownerColumn != "id_account" && !type["own_currency"].asBool()) continue;
        // The listing.
        Request request;
        request.query["page_size"] = "1";
        const Json::Value page = browse(db(), resource, request, admin.role, admin.id, 0);
        if (!page["items"].empty() && !resource.ownerColumn.empty()) {
            const Json::Value& row = page["items"][0];
            EXPECT_EQ(row.isMember("currency"), type["own_currency"].asBool());
            EXPECT_EQ(row.isMember("account_currency"), !type["own_currency"].asBool());
            checked.insert(path);
        }
        // The export: its own column among the table's, or the account's added at the end.
        if (path == "users" || path == "roles") continue;
        Json::Value preview;
        preview["dataset"] = path;
        Json::Value columns;
        exportOutcome(preview, columns);
        std::vector<std::string> names;
        for (const Json::Value& column : columns) names.push_back(column.asString());
        const auto at = std::find(names.begin(), names.end(), "id_currency");
        if (resource.ownerColumn.empty()) continue;
        ASSERT_NE(at, names.end());
        EXPECT_EQ(names.end() - at == 2, !type["own_currency"].asBool());
    }
    EXPECT_EQ(own, (std::set<std::string>{"accounts/current", "accounts/savings", "accounts/credit",
                                          "expenses", "planned-expenses", "budgets"}));
    for (const char* path : {"income", "expenses", "planned-income", "planned-expenses"})
        EXPECT_TRUE(checked.count(path)) << path;
    // The currency filter: the dollar plan is found in dollars, on the euro account.
    Json::Value request;
    request["dataset"] = "planned-expenses";
    request["columns"].append("name");
    request["filters"]["id_currency"] = Json::Int64(usd);
    request["filters"]["id_account"] = Json::Int64(account);
    Json::Value columns;
    const Json::Value answer = exportOutcome(request, columns);
    ASSERT_EQ(answer["items"].size(), 1u);
    EXPECT_EQ(answer["items"][0]["name"], "Dollar plan");
}

// The bytes a form lets a text have are the bytes the server stores: a user name longer than
// sign-in reads, a display name longer than the panels show, any other text beyond 4096 bytes
// is refused. The password is not a text anyone reads back and has a rule of its own.
TEST_F(FrontEndCatalogue, TellsTheBytesEachTextTakes) {
    const Json::Value records = frontEndCatalogue(db())["records"];
    auto longest = [&](std::string_view path) {
        return json(records[static_cast<Json::ArrayIndex>(&resourceFor(path) - resources.data())]
                           ["longest"]);
    };
    EXPECT_EQ(longest("users"),
              R"({"displayname":160,"firstname":160,"lastname":160,"username":120})");
    EXPECT_EQ(longest("expenses"), R"({"description":4096,"name":4096})");
    EXPECT_EQ(longest("roles"), R"({"description":4096,"name":4096})");
    EXPECT_EQ(frontEndCatalogue(db())["limits"]["largest_amount"], 1e12);
}

// The largest amount the forms let through is the largest the server takes: a planned expense
// of exactly that much is stored, a cent more is refused, and a list's amount filter takes the
// one and refuses the other alike.
TEST_F(FrontEndCatalogue, TheLargestAmountIsTheLargestTheServerTakes) {
    const double largest = frontEndCatalogue(db())["limits"]["largest_amount"].asDouble();
    ASSERT_EQ(largest, 1e12);
    const Resource& planned = resourceFor("planned-expenses");
    struct Case {
        double amount;
        std::string filter;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {largest, "1000000000000", "ok"},
        {-largest, "-1000000000000", "ok"},
        {largest + 0.01, "1000000000000.01", "invalid_input 422"},
        {-largest - 0.01, "-1000000000000.01", "invalid_input 422"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        Json::Value body;
        body["id_account"] = 1;
        body["id_currency"] = Json::Int64(eur);
        body["name"] = "Large plan";
        body["amount"] = c.amount;
        body["date"] = Json::Int64(day0);
        bool deleted = false;
        const std::string written = outcome(
            [&] { writeResource(db(), planned, "POST", body, admin.role, admin.id, 0, deleted); });
        EXPECT_EQ(written == "ok", std::string(c.expected) == "ok") << written;
        Request request;
        request.query["amount_from"] = c.filter;
        EXPECT_EQ(outcome([&] { browse(db(), planned, request, admin.role, admin.id, 0); }),
                  c.expected);
    }
}

TEST_F(FrontEndCatalogue, LimitsAreTheServersOwn) {
    struct Case {
        const char* name;
        Json::Int64 expected;
    };
    const std::vector<Case> cases = {
        {"shortest_password", static_cast<Json::Int64>(shortestPassword)},
        {"import_rows", static_cast<Json::Int64>(importRowLimit)},
        {"import_request_bytes", importPreviewLimit},
        {"largest_page_size", largestPageSize},
        {"default_page_size", defaultPageSize},
        {"lookup_page_size", lookupPageSize},
        {"last_page", lastPage},
        {"longest_search", static_cast<Json::Int64>(longestSearch)},
    };
    const Json::Value limits = frontEndCatalogue(db())["limits"];
    std::set<std::string> expectedNames;
    for (const Case& c : cases) {
        expectedNames.insert(c.name);
        EXPECT_TRUE(limits[c.name].isIntegral()) << c.name;
        EXPECT_EQ(limits[c.name].asInt64(), c.expected) << c.name;
    }
    expectedNames.insert("largest_amount");
    EXPECT_EQ(memberNames(limits), expectedNames);
}

// What the catalogue says of the export is checked against what the export does, not against
// its own tables: each dataset and format named is one exportData takes, with exactly the
// filters it takes.
class ExportChoices : public ReportLedger {
protected:
    std::string tryPreview(const Json::Value& request) {
        return outcome([&] { exportData(db(), request, false, admin.role, admin.id); });
    }

    const Json::Value choices = frontEndCatalogue(db())["export"];
};

TEST_F(ExportChoices, EveryDatasetTakesTheFiltersNamedAndNoOther) {
    // A value each filter takes on every dataset that takes the filter at all.
    const std::vector<std::pair<std::string, Json::Value>> values = {
        {"from", 0},
        {"id_account", 1},
        {"id_currency", Json::Int64(eur)},
        {"status", 0},
        {"to", 0}};
    std::set<std::string> named;
    for (const Json::Value& dataset : choices["datasets"]) {
        const std::string path = dataset["path"].asString();
        SCOPED_TRACE(path);
        EXPECT_TRUE(named.insert(path).second) << "named twice";
        Json::Value request;
        request["dataset"] = path;
        EXPECT_EQ(tryPreview(request), "ok");
        std::set<std::string> listed;
        for (const Json::Value& filter : dataset["filters"]) listed.insert(filter.asString());
        for (const auto& [filter, value] : values) {
            request["filters"] = Json::objectValue;
            request["filters"][filter] = value;
            EXPECT_EQ(tryPreview(request), listed.count(filter) ? "ok" : "invalid_input 422")
                << filter;
        }
    }
    // The record types left out are the ones the export refuses.
    for (const Resource& resource : resources) {
        if (named.count(resource.path)) continue;
        EXPECT_EQ(outcome([&] { datasetFor(resource.path); }), "forbidden 403") << resource.path;
    }
    for (const char* history : {"history/current", "history/savings"})
        EXPECT_TRUE(named.count(history)) << history;
}

TEST_F(ExportChoices, AccountChoicesAreTheTypeTheAccountFilterNames) {
    for (const Json::Value& entry : choices["datasets"]) {
        const std::string path = entry["path"].asString();
        SCOPED_TRACE(path);
        bool takesAccount = false;
        for (const Json::Value& filter : entry["filters"])
            takesAccount = takesAccount || filter.asString() == "id_account";
        ASSERT_EQ(entry["accounts"].isString(), takesAccount);
        if (!takesAccount) continue;
        const Resource& accounts = resourceFor(entry["accounts"].asString());
        EXPECT_TRUE(accounts.path.starts_with("accounts/"));
        // An account table filters its own ids; any other table its account column, whose
        // key refers to the table of the type named.
        const std::string table = datasetFor(path).table;
        if (table == accounts.table) continue;
        std::string referred;
        for (const Json::Value& key : db().foreignKeys(table))
            if (key["from"].asString() == "id_account") referred = key["table"].asString();
        EXPECT_EQ(referred, accounts.table);
    }
}

TEST_F(ExportChoices, StatementFormatsAreRefusedExactlyWhereTheDatasetSaysSo) {
    std::vector<std::string> statementFormats;
    for (const Json::Value& format : choices["formats"]) {
        const std::string name = format["name"].asString();
        Json::Value request;
        request["dataset"] = "expenses";
        request["format"] = name;
        EXPECT_NE(tryPreview(request), "export_format 422") << name;
        // Bank statements have fixed columns; the other files take a choice of them.
        request["columns"].append("id");
        EXPECT_EQ(tryPreview(request) == "export_fixed_columns 422", format["statement"].asBool())
            << name;
        if (format["statement"].asBool()) statementFormats.push_back(name);
    }
    ASSERT_FALSE(statementFormats.empty());
    for (const Json::Value& dataset : choices["datasets"]) {
        for (const std::string& format : statementFormats) {
            Json::Value request;
            request["dataset"] = dataset["path"];
            request["format"] = format;
            EXPECT_EQ(tryPreview(request) != "export_transaction_dataset 422",
                      dataset["statement"].asBool())
                << dataset["path"].asString() << " as " << format;
        }
    }
}

TEST_F(ExportChoices, EveryTitleIsInTheLocales) {
    const std::vector<YAML::Node> locales = shippedLocales();
    for (const char* list : {"formats", "datasets"})
        for (const Json::Value& entry : choices[list])
            for (const YAML::Node& texts : locales)
                EXPECT_NE(localeText(texts, entry["label_key"].asString()), "")
                    << entry["label_key"].asString();
}

// What the catalogue says of the report pages is checked against what report() does: each
// filter a page names is one its report takes, alone and all together, and each other filter
// any report knows is refused.
class ReportChoices : public ReportLedger {
protected:
    const Json::Value pages = frontEndCatalogue(db())["reports"];
};

TEST_F(ReportChoices, EveryPageTakesTheFiltersNamedAndNoOther) {
    // A value each filter takes on every report that takes it at all.
    const Filters values = {
        {"from", "0"},       {"to", std::to_string(day0 + 400 * day)}, {"account_type", "savings"},
        {"id_account", "1"}, {"id_currency", std::to_string(eur)},     {"month", "0"},
        {"status", "0"}};
    ASSERT_FALSE(pages.empty());
    std::set<std::string> paths;
    for (const Json::Value& page : pages) {
        const std::string path = page["path"].asString();
        const std::string name = page["report"].asString();
        SCOPED_TRACE(path);
        EXPECT_TRUE(paths.insert(path).second) << "named twice";
        std::set<std::string> named;
        Filters all;
        for (const Json::Value& filter : page["filters"]) {
            named.insert(filter.asString());
            ASSERT_TRUE(values.count(filter.asString())) << filter.asString();
            all.insert(*values.find(filter.asString()));
        }
        EXPECT_EQ(tryRun(name, admin), "ok");
        EXPECT_EQ(tryRun(name, user, all), "ok");
        for (const auto& [filter, value] : values)
            EXPECT_EQ(tryRun(name, user, {{filter, value}}),
                      named.count(filter) ? "ok" : "invalid_input 422")
                << filter;
    }
}

// The pages and what each offers, as the reports are meant: a period over dated entries, an
// account where the figures belong to accounts one by one, the kind of account where the
// report reads either, and a horizon (only "to") for the projection.
TEST_F(ReportChoices, PagesOfferWhatTheirReportsRead) {
    std::map<std::string, std::string> offered;
    for (const Json::Value& page : pages) {
        std::string text = page["report"].asString() + ":";
        for (const Json::Value& filter : page["filters"]) text += " " + filter.asString();
        offered[page["path"].asString()] = text;
    }
    const std::map<std::string, std::string> expected = {
        {"/reports/expense-categories", "expense-categories: from to id_account id_currency"},
        {"/reports/comparison", "expense-categories: from to id_account id_currency"},
        {"/reports/spending", "spending: from to id_account id_currency"},
        {"/reports/estimates", "estimates: from to id_account id_currency"},
        {"/reports/balances", "booked-balances: from to account_type id_account id_currency"},
        {"/reports/net-worth", "net-worth: from to id_currency"},
        {"/reports/balance-projection", "balance-projection: to id_currency"},
        {"/reports/fund-distribution", "fund-distribution: id_currency"},
    };
    EXPECT_EQ(offered, expected);
    const std::vector<YAML::Node> locales = shippedLocales();
    for (const Json::Value& page : pages)
        for (const YAML::Node& texts : locales)
            EXPECT_NE(localeText(texts, page["title_key"].asString()), "")
                << page["title_key"].asString();
}

// A report the table does not name is none, whatever the filters; the balance histories read
// by change ("balances") take the kind of account as the booked ones do.
TEST_F(ReportChoices, ReportsOffThePagesKeepTheirRules) {
    EXPECT_EQ(tryRun("no-such-report", admin, {{"from", "0"}}), "not_found 404");
    EXPECT_EQ(tryRun("balances", user, {{"account_type", "savings"}, {"from", "0"}}), "ok");
    EXPECT_EQ(tryRun("balances", user, {{"status", "0"}}), "invalid_input 422");
    EXPECT_EQ(tryRun("currencies", user, {{"id_currency", std::to_string(eur)}}),
              "invalid_input 422");
}

}  // namespace
}  // namespace ztl::reporting
