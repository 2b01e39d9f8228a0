#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.h"
#include "records/ledger_fixture.h"
#include "records/limited_rows.h"
#include "records/selection.h"
#include "records/visibility.h"

namespace ztl::ledger {
namespace {

TEST(Dataset, NamesGiveTablesJoinsOwnersAndFilters) {
    struct Case {
        const char* name;
        const char* expected;  // table|join|account|currency|dated|planned, or the error
    };
    const std::vector<Case> cases = {
        {"accounts/current", "ztl_accounts_current||e.id|e.id_currency|0|0"},
        {"accounts/credit", "ztl_accounts_credit||e.id|e.id_currency|0|0"},
        {"income", "ztl_income|ztl_accounts_current|e.id_account|a.id_currency|1|0"},
        {"planned-income",
         "ztl_income_planned|ztl_accounts_current|e.id_account|a.id_currency|1|1"},
        {"expenses", "ztl_expenses|ztl_accounts_current|e.id_account|e.id_currency|1|0"},
        {"planned-expenses",
         "ztl_expenses_planned|ztl_accounts_current|e.id_account|e.id_currency|1|1"},
        {"recurring-expenses",
         "ztl_expenses_recurring|ztl_accounts_current|e.id_account|a.id_currency|1|0"},
        {"taxes", "ztl_taxes|ztl_accounts_current|e.id_account|a.id_currency|1|0"},
        {"currencies", "ztl_currencies||||0|0"},
        {"expense-categories", "ztl_expenses_categories||||0|0"},
        {"history/current",
         "ztl_account_history_current|ztl_accounts_current|e.id_account|a.id_currency|1|0"},
        {"history/savings",
         "ztl_account_history_savings|ztl_accounts_savings|e.id_account|a.id_currency|1|0"},
        {"history/credit", "not_found 404"},
        {"users", "forbidden 403"},
        {"roles", "forbidden 403"},
        {"expense", "not_found 404"},
        {"", "not_found 404"},
    };
    auto describe = [](const char* name) {
        try {
            Dataset d = datasetFor(name);
            return d.table + "|" + d.joinTable + "|" + d.accountColumn + "|" + d.currencyColumn +
                   "|" + std::to_string(d.dated) + "|" + std::to_string(d.planned);
        } catch (const Error& e) {
            return std::string(e.what()) + " " + std::to_string(e.status);
        }
    };
    for (const Case& c : cases) EXPECT_EQ(describe(c.name), c.expected) << c.name;
}

// Whatever order the filters arrive in, the conditions come as ownership, "from",
// "id_account", "id_currency", "status", "to", each with its value.
TEST(Dataset, SelectionBindsEveryValueInConditionOrder) {
    Dataset planned = datasetFor("planned-expenses");
    Selection s = selectData(planned,
                             {{"to", "900"},
                              {"status", "0"},
                              {"id_currency", "42"},
                              {"id_account", "7"},
                              {"from", "-5"}},
                             2, 12);
    EXPECT_EQ(s.fromClause,
              " FROM ztl_expenses_planned e JOIN ztl_accounts_current a ON "
              "a.id=e.id_account");
    // The owner condition comes first, as the one rule of who sees what gives it.
    const AccountCondition owner = visibleRows(2, 12, "ztl_accounts_current", "e", "id_account");
    EXPECT_EQ(s.whereClause, " WHERE " + owner.sql +
                                 " AND e.date>=? AND e.id_account=? AND e.id_currency=? AND "
                                 "e.status=? AND e.date<=?");
    std::string params;
    for (const Json::Value& p : s.params) params += json(p) + ",";
    EXPECT_EQ(params, "12,12,-5,7,42,0,900,");

    // Administrators and shared tables carry no owner condition; an account table is owned
    // through its own user column.
    EXPECT_EQ(selectData(planned, {}, 1, 12).whereClause, "");
    EXPECT_EQ(selectData(datasetFor("currencies"), {}, 3, 12).whereClause, "");
    Selection accounts = selectData(datasetFor("accounts/savings"), {{"id_account", "3"}}, 3, 12);
    EXPECT_EQ(accounts.fromClause, " FROM ztl_accounts_savings e");
    EXPECT_EQ(accounts.whereClause,
              " WHERE " + visibleAccounts(3, 12, "ztl_accounts_savings", "e").sql + " AND e.id=?");
}

TEST(Dataset, FiltersAreRefusedUnlessTheDatasetTakesThem) {
    struct Case {
        const char* dataset;
        Filters filters;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"expenses", {{"from", "-62135596800"}, {"to", "253402300799"}}, "ok"},
        {"expenses", {{"from", "-62135596801"}}, "invalid_input 422"},
        {"expenses", {{"to", "253402300800"}}, "invalid_input 422"},
        {"expenses", {{"from", "10"}, {"to", "5"}}, "invalid_input 422"},
        {"expenses", {{"from", "10"}, {"to", "10"}}, "ok"},
        {"expenses", {{"from", "1.5"}}, "invalid_input 422"},
        {"expenses", {{"from", ""}}, "invalid_input 422"},
        {"expenses", {{"from", " 1"}}, "invalid_input 422"},
        {"expenses", {{"from", "99999999999999999999"}}, "invalid_input 422"},
        {"expenses", {{"status", "0"}}, "invalid_input 422"},
        {"planned-income", {{"status", "0"}}, "ok"},
        {"expenses", {{"id_account", "0"}}, "invalid_input 422"},
        {"expenses", {{"id_account", "-1"}}, "invalid_input 422"},
        {"expenses", {{"id_currency", "0"}}, "invalid_input 422"},
        {"expenses", {{"id_currency", "1"}}, "ok"},
        {"accounts/current", {{"from", "1"}}, "invalid_input 422"},
        {"currencies", {{"id_currency", "1"}}, "invalid_input 422"},
        {"currencies", {{"id_account", "1"}}, "invalid_input 422"},
        {"expenses", {{"page", "1"}}, "invalid_input 422"},
        {"expenses", {{"sort", "1"}}, "invalid_input 422"},
        {"expenses", {{"account_type", "1"}}, "invalid_input 422"},
    };
    for (const Case& c : cases) {
        std::string got = outcome([&] { selectData(datasetFor(c.dataset), c.filters, 2, 2); });
        EXPECT_EQ(got, c.expected)
            << c.dataset << " " << c.filters.begin()->first << "=" << c.filters.begin()->second;
    }
}

class Limited : public Ledger {};

TEST_F(Limited, FiveThousandRowsPassAndOneMoreIsRefused) {
    const std::string numbers =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<?) SELECT i FROM n";
    EXPECT_EQ(limitedQuery(db(), numbers, {5000}).size(), 5000u);
    EXPECT_EQ(outcome([&] { limitedQuery(db(), numbers, {5001}); }), "narrow_filters 422");
    EXPECT_EQ(outcome([&] { limitedQuery(db(), numbers, {100000}); }), "narrow_filters 422");
}

}  // namespace
}  // namespace ztl::ledger
