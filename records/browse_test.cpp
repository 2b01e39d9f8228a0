#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/json.h"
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
    const std::string d1 = std::to_string(day0 + day);
    const std::string d3 = std::to_string(day0 + 3 * day);
    const std::vector<Case> cases = {
        {"expenses", {{"from", d1}}, "2,3,4,5"},
        {"expenses", {{"to", d1}}, "1,2"},
        {"expenses", {{"from", d1}, {"to", d3}}, "2,3,4"},
        {"expenses", {{"id_account", "2"}}, "2,3"},
        {"expenses", {{"id_account", "2"}, {"from", d1}, {"to", d1}}, "2"},
        {"expenses", {{"from", "-62135596800"}, {"to", "253402300799"}}, "1,2,3,4,5"},
        {"planned-income", {{"status", "2"}}, "2"},
        {"planned-income", {{"status", "7"}}, ""},  // only writing checks the range
        {"expenses", {{"unknown", "x"}, {"search", "1"}}, "1,2,3,4,5"},
        {"expenses", {{"id_category", "2"}}, "3"},
        {"expenses", {{"id_category", "1"}, {"id_account", "2"}}, "2"},
        {"planned-expenses", {{"id_category", "1"}}, ""},
        {"recurring-expenses", {{"id_category", "1"}}, ""},
        {"expenses", {{"id_currency", "42"}}, "1,2,3,4,5"},
        {"expenses", {{"id_currency", "140"}}, ""},
        {"accounts/current", {{"id_currency", "140"}}, "3,6"},
        {"expenses", {{"amount_from", "30"}}, "1,3,5"},
        {"expenses", {{"amount_from", "12.5"}, {"amount_to", "30"}}, "2,5"},
        {"expenses", {{"amount_to", "-0.01"}}, ""},
        {"income", {{"amount_from", "100"}}, "2,1"},
        {"debts", {{"amount_to", "5000.00"}}, "1"},
        // An account's amount is its balance; one without an opening balance has none.
        {"accounts/current", {{"amount_from", "500"}}, "1,2"},
        {"accounts/current", {{"amount_to", "1000000000000"}}, "1,2,4,5,6"},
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
        {"expenses", {{"id_category", "0"}}, "invalid_input 422"},
        {"income", {{"id_category", "1"}}, "invalid_input 422"},
        {"income", {{"id_currency", "1"}}, "invalid_input 422"},  // the account's currency
        {"expenses", {{"id_currency", "0"}}, "invalid_input 422"},
        {"expense-categories", {{"amount_from", "1"}}, "invalid_input 422"},
        {"expenses", {{"amount_from", "1000000000000.01"}}, "invalid_input 422"},
        {"expenses", {{"amount_to", "-1000000000001"}}, "invalid_input 422"},
    };
    for (const char* bound :
         {"", "1e3", "1,5", ".5", "5.", "+5", "--5", "inf", "nan", "0x10", "5 ", "1e999"}) {
        EXPECT_EQ(outcome([&] {
                      list("expenses", admin, {{"amount_from", bound}});
                  }),
                  "invalid_input 422")
            << bound;
    }
    for (const Case& c : cases) {
        std::string got;
        std::string error = outcome([&] { got = ids(list(c.path, admin, c.query)); });
        EXPECT_EQ(error == "ok" ? got : error, c.expected) << c.path << " " << c.query.size();
    }
    // The owner condition still holds under a filter for another user's account.
    EXPECT_EQ(ids(list("expenses", user, {{"id_account", "1"}})), "");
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

// Names sort as a person reads them: case and accents do not push a name to the end of the
// list. The fixture already holds Food and Rent.
TEST_F(Browse, SortingByANameIgnoresCaseAndAccents) {
    db().execute(
        "INSERT INTO ztl_expenses_categories(name) VALUES('Wochenmarkt'),('dm Drogerie'),"
        "('Zoo'),('\xC3\x84rzte'),('Stra\xC3\x9F"
        "e'),('Apotheke'),('\xC3\x96l'),('strom'),"
        "('\xC3\x89"
        "clair'),('Obst'),('Eis'),('apotheke')",
        {});
    const std::vector<std::string> expected = {"Apotheke",
                                               "apotheke",
                                               "\xC3\x84rzte",
                                               "dm Drogerie",
                                               "\xC3\x89"
                                               "clair",
                                               "Eis",
                                               "Food",
                                               "Obst",
                                               "\xC3\x96l",
                                               "Rent",
                                               "Stra\xC3\x9F"
                                               "e",
                                               "strom",
                                               "Wochenmarkt",
                                               "Zoo"};
    auto names = [&](const std::string& sort) {
        std::vector<std::string> got;
        const Json::Value page = list("expense-categories", user, {{"sort", sort}});
        for (const Json::Value& row : page["items"]) got.push_back(row["name"].asString());
        return got;
    };
    EXPECT_EQ(names("name"), expected);
    EXPECT_EQ(names("-name"), std::vector<std::string>(expected.rbegin(), expected.rend()));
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
    EXPECT_EQ(page.getMemberNames(),
              (std::vector<std::string>{"fields", "items", "page", "page_size", "readonly", "total",
                                        "totals", "writable"}));
    // A type that holds no money has no totals, and one that nobody owns no rows to read only.
    EXPECT_EQ(
        list("expense-categories", user).getMemberNames(),
        (std::vector<std::string>{"fields", "items", "page", "page_size", "total", "writable"}));
    EXPECT_EQ(page["page"].asInt(), 1);
    EXPECT_EQ(page["page_size"].asInt(), 50);
    EXPECT_EQ(page["total"].asInt(), 3);
    EXPECT_EQ(page["fields"], fields(db(), resourceFor("expenses")));
    // A single read ignores the query parameters.
    Request request;
    request.query = {{"page", "0"}, {"sort", "password"}, {"from", "x"}};
    EXPECT_EQ(browse(db(), resourceFor("expenses"), request, 1, 1, 2)["id"].asInt(), 2);
}

// The search finds a text in the name or the description, whatever the case of either in any
// script; "%" and "_" are plain characters. Values are raw, as they come in the address.
TEST_F(Browse, SearchFindsTheTextInNamesAndDescriptionsWhateverTheirCase) {
    db().execute(
        "INSERT INTO ztl_expenses(id_account,id_currency,name,description,amount,date) VALUES"
        "(2,42,'Miete Januar','Wohnung',800,?),(2,42,'MIETE Februar',NULL,800,?),"
        "(2,42,'Caf\xC3\xA9 Central','Fr\xC3\xBChst\xC3\xBC"
        "ck',9.5,?),"                                        // Café, Frühstück
        "(2,42,'Arztbesuch','\xC3\x84rzte am Markt',20,?),"  // Ärzte
        "(2,42,'\xC3\x84RZTE Notdienst',NULL,35,?),(2,42,'100% Bio',NULL,4.25,?),"
        "(2,42,'a_b',NULL,1,?),(2,42,'axb',NULL,1,?)",
        {day0 + 10 * day, day0 + 40 * day, day0 + 11 * day, day0 + 12 * day, day0 + 13 * day,
         day0 + 14 * day, day0 + 15 * day, day0 + 16 * day});
    struct Case {
        Query query;
        const char* expected;  // ids, or the error
    };
    const std::string longest(longestSearch, 'x');
    const std::vector<Case> cases = {
        {{{"q", "miete"}}, "6,7"},
        {{{"q", "MIETE"}}, "6,7"},
        {{{"q", "Miete+Januar"}}, "6"},         // "+" is a space
        {{{"q", "caf%C3%A9"}}, "8"},            // café
        {{{"q", "CAF%C3%89"}}, "8"},            // CAFÉ
        {{{"q", "cafe"}}, ""},                  // an accent is no case
        {{{"q", "%C3%A4rzte"}}, "9,10"},        // ärzte: a description and a name
        {{{"q", "%C3%84RZTE"}}, "9,10"},        // ÄRZTE
        {{{"q", "FR%C3%9CHST%C3%9CCK"}}, "8"},  // FRÜHSTÜCK
        {{{"q", "%25"}}, "11"},                 // "%" is no wildcard
        {{{"q", "_"}}, "12"},                   // nor is "_"
        {{{"q", "a_b"}}, "12"},
        {{{"q", "nowhere"}}, ""},
        {{{"q", ""}}, "1,2,3,4,5,6,7,8,9,10,11,12,13"},
        {{{"q", "miete"}, {"to", std::to_string(day0 + 20 * day)}}, "6"},
        {{{"q", "miete"}, {"from", std::to_string(day0 + 20 * day)}}, "7"},
        {{{"q", "e"}, {"page_size", "3"}, {"page", "2"}}, "6,7,8"},
        {{{"q", "e"}, {"sort", "-amount"}, {"page_size", "2"}}, "6,7"},
        {{{"q", longest}}, ""},
        {{{"q", longest + "x"}}, "invalid_input 422"},
        {{{"q", "%zz"}}, "invalid_input 400"},
        {{{"q", "%00"}}, "invalid_input 400"},
        {{{"q", "%FF"}}, "invalid_input 400"},
    };
    for (const Case& c : cases) {
        std::string got;
        std::string error = outcome([&] { got = ids(list("expenses", admin, c.query)); });
        EXPECT_EQ(error == "ok" ? got : error, c.expected) << c.query.at("q");
    }
    // The total counts every page of the search: Groceries, Rent, Coffee and five new ones.
    EXPECT_EQ(list("expenses", admin, {{"q", "e"}, {"page_size", "3"}})["total"].asInt(), 8);
    // Each user finds only in what he sees.
    EXPECT_EQ(ids(list("expenses", user, {{"q", "MIETE"}})), "6,7");
    EXPECT_EQ(ids(list("expenses", reader, {{"q", "miete"}})), "");
    EXPECT_EQ(ids(list("expense-categories", reader, {{"q", "FOOD"}})), "1");
    EXPECT_EQ(ids(list("accounts/current", user, {{"q", "+eur"}})), "2,5");
    EXPECT_EQ(outcome([&] { list("users", admin, {{"q", "admin"}}); }), "invalid_input 422");
}

// The totals of a money listing add up every row its filters select, on every page, once
// per currency, of the rows the user may see.
TEST_F(Browse, TotalsAddUpEverySelectedRowPerCurrency) {
    write("POST", "expenses", user, 0,
          R"({"id_account":6,"id_currency":140,"name":"Snack","amount":2.25,"date":)" +
              std::to_string(day0 + 5 * day) + "}");
    struct Case {
        const char* path;
        Who who;
        Query query;
        std::string totals;  // compact JSON
    };
    const std::string eur185 = R"({"amount":185.5,"count":5,"id_currency":42})";
    const std::string usd = R"({"amount":2.25,"count":1,"id_currency":140})";
    const std::vector<Case> cases = {
        {"expenses", admin, {}, "[" + eur185 + "," + usd + "]"},
        {"expenses", admin, {{"page_size", "1"}, {"page", "3"}}, "[" + eur185 + "," + usd + "]"},
        {"expenses", user, {}, R"([{"amount":142.5,"count":3,"id_currency":42},)" + usd + "]"},
        {"expenses", reader, {}, R"([{"amount":3.0,"count":1,"id_currency":42}])"},
        {"expenses",
         user,
         {{"id_account", "2"}},
         R"([{"amount":112.5,"count":2,"id_currency":42}])"},
        {"expenses",
         user,
         {{"from", std::to_string(day0 + 2 * day)}},
         R"([{"amount":130.0,"count":2,"id_currency":42},)" + usd + "]"},
        {"expenses",
         admin,
         {{"id_category", "1"}, {"amount_to", "35"}},
         R"([{"amount":45.5,"count":3,"id_currency":42}])"},
        {"expenses", admin, {{"q", "nothing"}}, "[]"},
        {"expenses", reader, {{"id_account", "2"}}, "[]"},
        // Income and the rest count in their current account's currency.
        {"income", admin, {}, R"([{"amount":570.0,"count":4,"id_currency":42}])"},
        {"income", user, {}, R"([{"amount":250.0,"count":2,"id_currency":42}])"},
        {"planned-income", admin, {}, R"([{"amount":95.0,"count":2,"id_currency":42}])"},
        {"planned-expenses", user, {}, R"([{"amount":400.0,"count":1,"id_currency":42}])"},
        {"recurring-expenses", user, {}, R"([{"amount":20.0,"count":1,"id_currency":42}])"},
        {"debts", admin, {}, R"([{"amount":5000.0,"count":1,"id_currency":42}])"},
        {"taxes", user, {}, "[]"},
        // An account's amount is its balance; one without an opening balance adds nothing.
        {"accounts/current",
         user,
         {},
         R"([{"amount":807.5,"count":2,"id_currency":42},{"amount":7.75,"count":2,"id_currency":140}])"},
        {"accounts/savings", reader, {}, R"([{"amount":5.0,"count":1,"id_currency":42}])"},
    };
    for (const Case& c : cases) {
        const Json::Value page = list(c.path, c.who, c.query);
        EXPECT_EQ(json(page["totals"]), c.totals) << c.path << " as " << c.who.name;
        std::int64_t counted = 0;
        for (const Json::Value& total : page["totals"]) counted += total["count"].asInt64();
        EXPECT_EQ(page["total"].asInt64(), counted) << c.path << " as " << c.who.name;
    }
}

// Ten expenses of 0.10 make 1.00: the sums keep what plain addition of doubles loses
// (0.9999999999999999), whatever the order of the rows.
TEST_F(Browse, TotalsKeepTheCentsThatPlainAdditionLoses) {
    for (int i = 0; i < 10; ++i)
        db().execute(
            "INSERT INTO ztl_expenses(id_account,id_currency,name,amount,date) "
            "VALUES(5,42,'Stamp',0.1,?)",
            {day0 + i * day});
    for (const char* sort : {"id", "-id", "amount"}) {
        const Json::Value page =
            list("expenses", user, {{"id_account", "5"}, {"q", "stamp"}, {"sort", sort}});
        EXPECT_EQ(json(page["totals"]), R"([{"amount":1.0,"count":10,"id_currency":42}])") << sort;
    }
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
