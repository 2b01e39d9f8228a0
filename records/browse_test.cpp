/*
 * Checks browse against the small ledger of the fixture, as seen by an administrator, a user and a
 * reader. Most tests run a table of cases and compare the row ids, joined by commas in the order
 * returned, so one string covers both selection and sorting. Where a request may be refused,
 * outcome yields "ok" or the error text, and the case expects either ids or that error. The
 * expected ids depend on the fixture's rows and dates, so a change there means going through these
 * tables again.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "records/ledger_fixture.h"
#include "records/records.h"

namespace ztl::ledger {
namespace {

using Query = std::map<std::string, std::string>;
class Browse : public Ledger {};

TEST_F(Browse, ListingsShowOtherUsersOnlyTheirOwnRows) {
    struct Case {
        const char* path;
        Who who;
        const char* ids;
    };
    // The administrator's lists hold the rows of all three people; the user's and the reader's
    // lists are separate parts of them. Accounts are matched by their own user, expenses and
    // income through the account they belong to, so both forms of the owner condition are covered.
    const std::vector<Case> cases = {
        {"accounts/current", admin, "1,2,3,4,5,6"},
        {"accounts/current", user, "2,3,5,6"},
        {"accounts/current", reader, "4"},
        {"accounts/savings", user, "2"},
        {"accounts/credit", reader, ""},
        {"expenses", admin, "1,2,3,4,5"},
        {"expenses", user, "2,3,5"},
        {"expenses", reader, "4"},
        {"income", user, "4,2"},  // newest first
        {"income", admin, "4,3,2,1"},
        {"planned-income", user, "1"},
        {"planned-expenses", reader, ""},
        {"recurring-expenses", user, "1"},
        {"debts", admin, "1"},
        {"taxes", user, ""},
        // Types without owner are shared by everyone.
        {"expense-categories", reader, "1,2"},
        {"banks", user, "1"},
    };
    for (const Case& c : cases) {
        Json::Value page = list(c.path, c.who);
        EXPECT_EQ(ids(page), c.ids) << c.path << " as " << c.who.name;
        // This equality holds only while each listing fits on one default page of 50 rows; a
        // larger fixture would break it without a change in browse.
        EXPECT_EQ(page["total"].asInt64(), static_cast<std::int64_t>(page["items"].size()));
    }
}

// Another user's record gives the same answer as expense 99, which even the administrator cannot
// find, so the reply does not tell whether the record exists.
TEST_F(Browse, ReadingAnotherUsersRecordIsNotFound) {
    struct Case {
        const char* path;
        Who who;
        std::int64_t id;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"accounts/current", user, adminAccount, "not_found 404"},
        {"accounts/current", user, userAccount, "ok"},
        {"accounts/current", admin, readerAccount, "ok"},
        {"accounts/current", reader, readerAccount, "ok"},
        {"expenses", reader, 2, "not_found 404"},
        {"expenses", user, 1, "not_found 404"},
        {"expenses", user, 2, "ok"},
        {"income", user, 3, "not_found 404"},
        {"accounts/savings", user, 1, "not_found 404"},
        {"expenses", admin, 99, "not_found 404"},
        {"expense-categories", reader, 2, "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome([&] { read(c.path, c.who, c.id); }), c.expected)
            << c.path << "/" << c.id << " as " << c.who.name;
    // The cases above only look at success or failure; this shows that the row returned is the one
    // asked for.
    EXPECT_EQ(read("expenses", user, 2)["name"].asString(), "Lunch");
}

TEST_F(Browse, RowsCarryTheirCurrencyAndNeverAPassword) {
    Json::Value expense = read("expenses", admin, 1);
    EXPECT_EQ(expense["currency"].asString(), "EUR");
    EXPECT_FALSE(expense.isMember("account_currency"));
    EXPECT_EQ(read("accounts/current", user, userNoBalance)["currency"].asString(), "USD");
    EXPECT_EQ(read("accounts/savings", admin, 2)["currency"].asString(), "USD");
    EXPECT_EQ(read("planned-expenses", user, 1)["currency"].asString(), "EUR");
    // These tables get the currency through their account and so under another name. A row must
    // carry just one of the two names, because clients could not tell which one applies.
    for (const char* path : {"income", "planned-income", "recurring-expenses", "debts", "taxes"}) {
        Json::Value row = list(path, admin)["items"][0];
        EXPECT_EQ(row["account_currency"].asString(), "EUR") << path;
        EXPECT_FALSE(row.isMember("currency")) << path;
    }
    Json::Value category = read("expense-categories", user, 1);
    EXPECT_FALSE(category.isMember("currency") || category.isMember("account_currency"));

    // A currency without ISO code shows its name.
    db().execute("INSERT INTO ztl_currencies(name) VALUES('Tokens')", {});
    // last_insert_rowid() is the id of the currency just added, so no other insert may come
    // between these two statements. Account 6 is the one read back as userDollars.
    db().execute("UPDATE ztl_accounts_current SET id_currency=last_insert_rowid() WHERE id=6", {});
    EXPECT_EQ(read("accounts/current", user, userDollars)["currency"].asString(), "Tokens");

    Json::Value users = list("users", admin);
    ASSERT_EQ(users["items"].size(), 3u);
    std::vector<std::string> members = users["items"][0].getMemberNames();
    // jsoncpp returns member names in alphabetical order, so comparing the whole list also proves
    // that nothing else, such as is_admin, slips in.
    EXPECT_EQ(members, (std::vector<std::string>{"displayname", "firstname", "id", "id_role",
                                                 "lastname", "username"}));
    // A single read is checked as well, although it shares the column list with the listing.
    EXPECT_FALSE(read("users", admin, 2).isMember("password"));
}

TEST_F(Browse, FiltersNarrowTheListing) {
    struct Case {
        const char* path;
        Query query;
        const char* expected;  // ids, or the error
    };
    // Expense 2 is dated exactly d1, which makes it the probe for the bounds: it appears under
    // "from" d1, under "to" d1, and alone for account 2 when both are d1. Both ends are therefore
    // inclusive.
    const std::string d1 = std::to_string(day0 + day);
    const std::string d3 = std::to_string(day0 + 3 * day);
    // The widest range of dates is accepted and one second beyond either end is refused. Numbers
    // must fill the whole text, so "2 " with its trailing space fails, as does an empty value. A
    // column that is missing is an error even when the value is a valid number.
    const std::vector<Case> cases = {
        {"expenses", {{"from", d1}}, "2,3,4,5"},
        {"expenses", {{"to", d1}}, "1,2"},
        {"expenses", {{"from", d1}, {"to", d3}}, "2,3,4"},
        {"expenses", {{"id_account", "2"}}, "2,3"},
        {"expenses", {{"id_account", "2"}, {"from", d1}, {"to", d1}}, "2"},
        {"expenses", {{"from", "-62135596800"}, {"to", "253402300799"}}, "1,2,3,4,5"},
        {"planned-income", {{"status", "2"}}, "2"},
        {"planned-income", {{"status", "7"}}, ""},  // only writing checks the range
        {"expenses", {{"unknown", "x"}, {"q", "1"}}, "1,2,3,4,5"},
        {"expenses", {{"from", "-62135596801"}}, "invalid_input 422"},
        {"expenses", {{"to", "253402300800"}}, "invalid_input 422"},
        {"expenses", {{"from", "yesterday"}}, "invalid_input 422"},
        {"expenses", {{"from", ""}}, "invalid_input 422"},
        {"expenses", {{"id_account", "0"}}, "invalid_input 422"},
        {"expenses", {{"id_account", "-2"}}, "invalid_input 422"},
        {"expenses", {{"id_account", "2 "}}, "invalid_input 422"},
        {"expenses", {{"status", "0"}}, "invalid_input 422"},  // no status column
        {"expense-categories", {{"from", "0"}}, "invalid_input 422"},
        {"banks", {{"to", "0"}}, "invalid_input 422"},
        {"expense-categories", {{"id_account", "1"}}, "invalid_input 422"},
    };
    for (const Case& c : cases) {
        std::string got;
        // The lambda stores the ids in got and outcome reports the error, so one call serves both
        // kinds of case. When the request is refused, got stays empty and the error is compared
        // instead.
        std::string error = outcome([&] { got = ids(list(c.path, admin, c.query)); });
        EXPECT_EQ(error == "ok" ? got : error, c.expected) << c.path << " " << c.query.size();
    }
    // The owner condition still holds under a filter for another user's account.
    EXPECT_EQ(ids(list("expenses", user, {{"id_account", "1"}})), "");
    // The total must be 0 too; a count without the owner condition would reveal how many expenses
    // the other account has.
    EXPECT_EQ(list("expenses", user, {{"id_account", "1"}})["total"].asInt(), 0);
}

TEST_F(Browse, SortNamesAColumnAndTiesFallBackToId) {
    db().execute("UPDATE ztl_expenses SET amount=30 WHERE id IN (1,3)", {});  // 1,3,5 tie at 30
    struct Case {
        const char* path;
        const char* sort;
        const char* expected;
    };
    // The tied rows stay in the order 1,3,5 under "-amount" as well, because the added id is
    // ascending whatever the direction of the sort. "-" leaves an empty column name, and "Amount"
    // fails because names are compared with case, although SQLite itself would accept it.
    const std::vector<Case> cases = {
        {"expenses", "amount", "4,2,1,3,5"},
        {"expenses", "-amount", "1,3,5,2,4"},
        {"expenses", "-id", "5,4,3,2,1"},
        {"expenses", "name", "5,4,1,2,3"},
        {"income", "date", "1,2,3,4"},
        {"users", "-username", "3,2,1"},
        {"users", "password", "invalid_input 422"},
        {"users", "-password", "invalid_input 422"},
        {"users", "is_admin", "invalid_input 422"},
        {"expenses", "status", "invalid_input 422"},
        {"expenses", "-", "invalid_input 422"},
        {"expenses", "", "invalid_input 422"},
        {"expenses", "amount DESC", "invalid_input 422"},
        {"expenses", "--amount", "invalid_input 422"},
        {"expenses", "Amount", "invalid_input 422"},
    };
    for (const Case& c : cases) {
        std::string got;
        std::string error = outcome([&] { got = ids(list(c.path, admin, {{"sort", c.sort}})); });
        EXPECT_EQ(error == "ok" ? got : error, c.expected) << c.path << " sort " << c.sort;
    }
}

TEST_F(Browse, PagingKeepsItsBounds) {
    struct Case {
        Query query;
        const char* expected;
    };
    // With five expenses and size 2, page 3 starts at offset 4 and holds one row, while page 4
    // starts at offset 6 and is empty, not an error. The largest 64-bit number still parses as an
    // integer, so it is the page limit that must refuse it, before any multiplication.
    const std::vector<Case> cases = {
        {{{"page_size", "2"}}, "1,2"},
        {{{"page_size", "2"}, {"page", "2"}}, "3,4"},
        {{{"page_size", "2"}, {"page", "3"}}, "5"},
        {{{"page_size", "2"}, {"page", "4"}}, ""},
        {{{"page_size", "100"}}, "1,2,3,4,5"},
        {{{"page", "1000000"}}, ""},
        {{{"page_size", "101"}}, "invalid_input 422"},
        {{{"page_size", "0"}}, "invalid_input 422"},
        {{{"page_size", "-1"}}, "invalid_input 422"},
        {{{"page", "0"}}, "invalid_input 422"},
        {{{"page", "1000001"}}, "invalid_input 422"},
        {{{"page", "9223372036854775807"}}, "invalid_input 422"},
        {{{"page", "1.5"}}, "invalid_input 422"},
    };
    for (const Case& c : cases) {
        std::string got;
        std::string error = outcome([&] { got = ids(list("expenses", admin, c.query)); });
        EXPECT_EQ(error == "ok" ? got : error, c.expected);
    }
    // The deepest page allowed, at offset 99,999,900. The total still counts all the rows, and
    // items has to be an empty array, not null, so that clients can loop over it.
    Json::Value last = list("expenses", admin, {{"page", "1000000"}, {"page_size", "100"}});
    EXPECT_EQ(last["total"].asInt(), 5);
    EXPECT_EQ(last["page"].asInt(), 1000000);
    EXPECT_EQ(last["page_size"].asInt(), 100);
    EXPECT_TRUE(last["items"].isArray());
}

TEST_F(Browse, APageCarriesItsFieldsAndDefaults) {
    Json::Value page = list("expenses", user);
    // The full list of names is compared, so a member added to the answer must be added here too.
    EXPECT_EQ(page.getMemberNames(), (std::vector<std::string>{"fields", "items", "page",
                                                               "page_size", "total", "writable"}));
    EXPECT_EQ(page["page"].asInt(), 1);
    EXPECT_EQ(page["page_size"].asInt(), 50);
    // The total covers the user's own expenses 2, 3 and 5, not the five in the table.
    EXPECT_EQ(page["total"].asInt(), 3);
    EXPECT_EQ(page["fields"], fields(db(), resourceFor("expenses")));
    // A single read ignores the query parameters.
    Request request;
    // A listing would refuse each of these three values, so success shows that none of them is
    // looked at.
    request.query = {{"page", "0"}, {"sort", "password"}, {"from", "x"}};
    // The last three arguments are role 1, user id 1 and record id 2; the id other than 0 is what
    // makes this a single read.
    EXPECT_EQ(browse(db(), resourceFor("expenses"), request, 1, 1, 2)["id"].asInt(), 2);
}

TEST_F(Browse, WritableFollowsRoleAndAccess) {
    struct Case {
        const char* path;
        bool admin, user, reader;
    };
    // The pairs cover the three kinds of access: open to administrator and user, to the
    // administrator alone, and to nobody, as with roles. The reader gets false throughout, even
    // for types whose rows everyone can read.
    const std::vector<Case> cases = {
        {"expenses", true, true, false},   {"expense-categories", true, true, false},
        {"countries", true, false, false}, {"currencies", true, false, false},
        {"users", true, false, false},     {"roles", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list(c.path, admin)["writable"].asBool(), c.admin) << c.path;
        EXPECT_EQ(list(c.path, user)["writable"].asBool(), c.user) << c.path;
        EXPECT_EQ(list(c.path, reader)["writable"].asBool(), c.reader) << c.path;
    }
}

}  // namespace
}  // namespace ztl::ledger
