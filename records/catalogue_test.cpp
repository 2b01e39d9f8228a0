#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "records/ledger_fixture.h"
#include "records/records.h"

namespace ztl::ledger {
namespace {

TEST(ResourceFor, MatchesWholePathsExactly) {
    EXPECT_EQ(&resourceFor("accounts/current"), &resources[0]);
    EXPECT_EQ(&resourceFor("roles"), &resources.back());
    for (const char* path : {"accounts", "ACCOUNTS/CURRENT", "accounts/current/", "", "expense",
                             "/expenses", "expenses "})
        EXPECT_EQ(outcome([&] { resourceFor(path); }), "not_found 404") << path;
}

class Catalogue : public Ledger {};

// Each column of `fields` as "name type notnull pk resource".
std::map<std::string, std::string> describe(const Json::Value& columns) {
    // The resource is added only where the column has one, so a plain column reads "REAL 0 0" and
    // a reference "INTEGER 1 0 currencies".
    std::map<std::string, std::string> out;
    for (const Json::Value& c : columns)
        out[c["name"].asString()] = c["type"].asString() + " " + c["notnull"].asString() + " " +
                                    c["pk"].asString() +
                                    (c.isMember("resource") ? " " + c["resource"].asString() : "");
    return out;
}

TEST_F(Catalogue, EveryTypeIsATableOfTheSchemaWithItsOwnerAndItsName) {
    std::vector<YAML::Node> locales;
    for (const char* locale : {"en_US", "de_DE"})
        locales.push_back(YAML::LoadFile(
            (fixtures::shareDirectory() / "lang" / (std::string(locale) + ".yaml")).string()));
    std::set<std::string> paths;
    std::set<std::string> tables;
    for (const Resource& r : resources) {
        SCOPED_TRACE(r.path);
        EXPECT_TRUE(paths.insert(r.path).second) << "path listed twice";
        EXPECT_TRUE(tables.insert(r.table).second) << "table listed twice";
        const std::map<std::string, std::string> columns = describe(fields(db(), r));
        ASSERT_TRUE(columns.count("id")) << r.table << " is not a table of the schema";
        // The owner column exists and refers to what owns the row.
        if (!r.ownerColumn.empty()) {
            ASSERT_TRUE(columns.count(r.ownerColumn)) << r.ownerColumn;
            const std::string owner = r.ownerColumn == "id_user" ? " users" : " accounts/current";
            EXPECT_TRUE(columns.at(r.ownerColumn).ends_with(owner)) << columns.at(r.ownerColumn);
        }
        // Rows of ordinary users cannot belong to a type only administrators reach.
        if (r.administratorsOnly) {
            EXPECT_NE(r.access, Access::owners);
        }
        EXPECT_EQ(reachable(r, 2), !r.administratorsOnly);
        EXPECT_TRUE(reachable(r, 1));
        for (const YAML::Node& texts : locales) {
            EXPECT_TRUE(texts[r.labelKey].IsScalar()) << r.labelKey;
            EXPECT_TRUE(texts["new"][r.labelKey].IsScalar()) << "new." << r.labelKey;
        }
    }
}

// The flags the pages read say what the schema holds: a dated type has a day, a type with a
// history is the one a balance history table belongs to, a type with a currency of its own has
// the column for it, and every type a reference column names can be chosen through the lookups.
TEST_F(Catalogue, FlagsAgreeWithTheSchema) {
    std::set<std::string> withHistory;
    for (const Json::Value& row :
         db().query("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE "
                    "'ztl\\_account\\_history\\_%' ESCAPE '\\'",
                    {}))
        for (const Json::Value& key : db().foreignKeys(row["name"].asString()))
            if (key["from"].asString() == "id_account") withHistory.insert(key["table"].asString());
    ASSERT_FALSE(withHistory.empty());
    for (const Resource& r : resources) {
        SCOPED_TRACE(r.path);
        bool hasDate = false;
        bool hasCurrency = false;
        for (const Json::Value& column : fields(db(), r)) {
            hasDate = hasDate || column["name"].asString() == "date";
            hasCurrency = hasCurrency || column["name"].asString() == "id_currency";
            if (!column.isMember("resource")) continue;
            EXPECT_TRUE(resourceFor(column["resource"].asString()).lookups)
                << column["name"].asString() << " names " << column["resource"].asString();
        }
        EXPECT_EQ(r.dated, hasDate);
        EXPECT_EQ(r.ownCurrency, hasCurrency);
        EXPECT_EQ(r.history, withHistory.count(r.table) == 1);
    }
}

TEST_F(Catalogue, FieldsNameTheRecordTypeBehindEachReference) {
    struct Case {
        const char* path;
        const char* column;
        const char* expected;
    };
    // SQLite reports notnull only where the column declares it, so the primary key id reads
    // "INTEGER 0 1".
    const std::vector<Case> cases = {
        {"expenses", "id", "INTEGER 0 1"},
        {"expenses", "id_account", "INTEGER 1 0 accounts/current"},
        {"expenses", "id_currency", "INTEGER 1 0 currencies"},
        {"expenses", "id_category", "INTEGER 0 0 expense-categories"},
        {"expenses", "amount", "REAL 0 0"},
        {"expenses", "name", "TEXT 1 0"},
        {"accounts/current", "id_user", "INTEGER 1 0 users"},
        {"accounts/current", "id_bank", "INTEGER 0 0 banks"},
        {"accounts/credit", "id_current_account", "INTEGER 0 0 accounts/current"},
        {"banks", "id_country", "INTEGER 0 0 countries"},
        {"users", "id_role", "INTEGER 1 0 roles"},
        {"users", "password", "TEXT 1 0"},
        {"users", "is_admin", "INTEGER 0 0"},
    };
    // A column missing from the map yields an empty string from operator[], which matches no
    // expected value and so fails.
    for (const Case& c : cases)
        EXPECT_EQ(describe(fields(db(), resourceFor(c.path)))[c.column], c.expected)
            << c.path << " " << c.column;
}

TEST_F(Catalogue, FieldsListEveryColumnInTableOrderWithThePragmaMembers) {
    Json::Value columns = fields(db(), resourceFor("users"));
    std::vector<std::string> names;
    for (const Json::Value& c : columns) names.push_back(c["name"].asString());
    EXPECT_EQ(names, (std::vector<std::string>{"id", "username", "password", "displayname",
                                               "firstname", "lastname", "is_admin", "id_role"}));
    // Position 6 in the list above is is_admin; cid counts from 0 in the same order.
    const Json::Value& isAdmin = columns[6];
    EXPECT_EQ(isAdmin["cid"].asInt(), 6);
    // SQLite gives a default as its SQL text and a missing default as NULL, which must stay apart
    // from an empty string.
    EXPECT_EQ(isAdmin["dflt_value"].asString(), "0");
    EXPECT_FALSE(isAdmin.isMember("resource"));
    EXPECT_TRUE(columns[1]["dflt_value"].isNull());
    for (const char* member : {"cid", "name", "type", "notnull", "dflt_value", "pk"})
        EXPECT_TRUE(columns[0].isMember(member)) << member;
}

}  // namespace
}  // namespace ztl::ledger
