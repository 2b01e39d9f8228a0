#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "records/ledger_fixture.h"
#include "records/records.h"

namespace ztl::ledger {
namespace {

TEST(Resources, ListsTheSixteenTypesInMenuOrder) {
    std::vector<std::string> rows;
    for (const Resource& r : resources)
        rows.push_back(r.path + " " + r.table + " " + r.labelKey + " " + std::to_string(r.access) +
                       " " + r.ownerColumn);
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "accounts/current ztl_accounts_current current_accounts 1 id_user",
                        "accounts/savings ztl_accounts_savings savings_accounts 1 id_user",
                        "accounts/credit ztl_accounts_credit credit_accounts 1 id_user",
                        "income ztl_income income 1 id_account",
                        "planned-income ztl_income_planned planned_income 1 id_account",
                        "expenses ztl_expenses expenses 1 id_account",
                        "planned-expenses ztl_expenses_planned planned_expenses 1 id_account",
                        "recurring-expenses ztl_expenses_recurring recurring_expenses 1 id_account",
                        "expense-categories ztl_expenses_categories categories 1 ",
                        "debts ztl_debts debts 1 id_account",
                        "taxes ztl_taxes taxes 1 id_account",
                        "banks ztl_banks banks 1 ",
                        "countries ztl_countries countries 2 ",
                        "currencies ztl_currencies currencies 2 ",
                        "users ztl_users users 2 ",
                        "roles ztl_user_roles roles 0 ",
                    }));
}

TEST(ResourceFor, MatchesWholePathsExactly) {
    EXPECT_EQ(&resourceFor("accounts/current"), &resources[0]);
    EXPECT_EQ(&resourceFor("roles"), &resources[15]);
    for (const char* path : {"accounts", "ACCOUNTS/CURRENT", "accounts/current/", "", "expense",
                             "/expenses", "expenses "})
        EXPECT_EQ(outcome([&] { resourceFor(path); }), "not_found 404") << path;
}

class Catalogue : public Ledger {};

// Each column of `fields` as "name type notnull pk resource".
std::map<std::string, std::string> describe(const Json::Value& columns) {
    std::map<std::string, std::string> out;
    for (const Json::Value& c : columns)
        out[c["name"].asString()] = c["type"].asString() + " " + c["notnull"].asString() + " " +
                                    c["pk"].asString() +
                                    (c.isMember("resource") ? " " + c["resource"].asString() : "");
    return out;
}

TEST_F(Catalogue, FieldsNameTheRecordTypeBehindEachReference) {
    struct Case {
        const char* path;
        const char* column;
        const char* expected;
    };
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
    const Json::Value& isAdmin = columns[6];
    EXPECT_EQ(isAdmin["cid"].asInt(), 6);
    EXPECT_EQ(isAdmin["dflt_value"].asString(), "0");
    EXPECT_FALSE(isAdmin.isMember("resource"));
    EXPECT_TRUE(columns[1]["dflt_value"].isNull());
    for (const char* member : {"cid", "name", "type", "notnull", "dflt_value", "pk"})
        EXPECT_TRUE(columns[0].isMember(member)) << member;
}

}  // namespace
}  // namespace ztl::ledger
