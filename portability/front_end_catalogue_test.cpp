#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/password.h"
#include "portability/dataset.h"
#include "portability/portability.h"
#include "portability/report_fixture.h"
#include "records/records.h"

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

class FrontEndCatalogue : public ReportLedger {};

TEST_F(FrontEndCatalogue, NamesEveryRecordTypeInMenuOrderAndNoTableBehindIt) {
    const Json::Value records = frontEndCatalogue(db())["records"];
    ASSERT_EQ(records.size(), resources.size());
    for (Json::ArrayIndex i = 0; i < records.size(); ++i) {
        const Resource& resource = resources[i];
        const Json::Value& type = records[i];
        SCOPED_TRACE(resource.path);
        // Tables, owners and access stay on the server.
        EXPECT_EQ(memberNames(type),
                  (std::set<std::string>{"path", "label_key", "history", "dated", "lookups",
                                         "changes", "references", "longest"}));
        EXPECT_EQ(type["path"].asString(), resource.path);
        EXPECT_EQ(type["label_key"].asString(), resource.labelKey);
        EXPECT_EQ(type["history"].asBool(), resource.history);
        EXPECT_EQ(type["dated"].asBool(), resource.dated);
        EXPECT_EQ(type["lookups"].asBool(), resource.lookups);
        // Bookings, accounts, categories and budgets have a history; reference data does not.
        const std::set<std::string> unrecorded = {"banks", "countries", "currencies", "users",
                                                  "roles"};
        EXPECT_EQ(type["changes"].asBool(), !unrecorded.count(resource.path));
        // The references are the fields' own.
        Json::Value references(Json::objectValue);
        for (const Json::Value& column : fields(db(), resource))
            if (column.isMember("resource"))
                references[column["name"].asString()] = column["resource"];
        EXPECT_EQ(type["references"], references);
    }
    const Json::Value expenses =
        records[static_cast<Json::ArrayIndex>(&resourceFor("expenses") - resources.data())]
               ["references"];
    EXPECT_EQ(json(expenses),
              R"({"id_account":"accounts/current","id_category":"expense-categories",)"
              R"("id_currency":"currencies"})");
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
              R"({"displayname":160,"firstname":4096,"lastname":4096,"username":120})");
    EXPECT_EQ(longest("expenses"), R"({"description":4096,"name":4096})");
    EXPECT_EQ(longest("roles"), R"({"description":4096,"name":4096})");
    EXPECT_EQ(frontEndCatalogue(db())["limits"]["largest_amount"], 1e12);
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

}  // namespace
}  // namespace ztl::reporting
