#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/test_support.h"
#include "core/json.h"
#include "core/version.h"
#include "storage/storage.h"

namespace ztl {
namespace {

namespace fs = std::filesystem;

// Adds row builders on top of AppTest. They return what execute() gives for the insert, which the
// tests use as the id of the new row.
class OverviewTest : public AppTest {
protected:
    // Reads the first row unchecked, so the ISO code must be among the currencies present after
    // install().
    std::int64_t currency(const char* iso) {
        return sql("SELECT id FROM ztl_currencies WHERE iso=?", {iso})[0]["id"].asInt64();
    }

    // The table name is joined into the SQL, which works for the current, savings and credit
    // tables because they share these four columns.
    std::int64_t account(const char* table, std::int64_t userId, const char* iso, double amount) {
        return app->database().execute(
            std::string("INSERT INTO ") + table +
                "(id_user,id_currency,name,amount) VALUES(?,?,'Account',?)",
            {Json::Int64(userId), Json::Int64(currency(iso)), amount});
    }

    // The currency is given separately from the account, as an expense row stores its own.
    std::int64_t expense(std::int64_t accountId, const char* iso, double amount, std::int64_t date,
                         const std::string& name) {
        return app->database().execute(
            "INSERT INTO ztl_expenses(id_account,id_currency,name,amount,date) VALUES(?,?,?,?,?)",
            {Json::Int64(accountId), Json::Int64(currency(iso)), name, amount, Json::Int64(date)});
    }

    // Keeps the order of the menu, so a comparison of the lists checks the sequence as well as the
    // members.
    std::vector<std::string> hrefs(const Json::Value& menu) {
        std::vector<std::string> list;
        for (const Json::Value& item : menu) list.push_back(item["href"].asString());
        return list;
    }
};

TEST_F(OverviewTest, MenuDependsOnTheRole) {
    install();
    std::vector<std::string> records = {"/accounts/current",
                                        "/accounts/savings",
                                        "/accounts/credit",
                                        "/transfers",
                                        "/income",
                                        "/planned-income",
                                        "/recurring-income",
                                        "/expenses",
                                        "/planned-expenses",
                                        "/recurring-expenses",
                                        "/expense-categories",
                                        "/budgets",
                                        "/debts",
                                        "/taxes",
                                        "/banks",
                                        "/countries",
                                        "/currencies"};
    std::vector<std::string> reports = {
        "/reports/expense-categories", "/reports/comparison",       "/reports/spending",
        "/reports/estimates",          "/reports/balances",         "/reports/net-worth",
        "/reports/balance-projection", "/reports/fund-distribution"};
    auto expected = [&](int role) {
        std::vector<std::string> list = {"/"};
        list.insert(list.end(), records.begin(), records.end());
        if (role == 1) list.insert(list.end(), {"/users", "/roles"});
        list.insert(list.end(), reports.begin(), reports.end());
        if (role != 3) list.push_back("/data/import");
        list.push_back("/data/export");
        if (role != 3) list.push_back("/trash");
        if (role == 1) list.insert(list.end(), {"/changes", "/settings", "/plugins"});
        list.push_back("/about");
        return list;
    };
    for (int role : {1, 2, 3}) {
        Login login =
            sessionFor(role == 1 ? adminId : addUser("user" + std::to_string(role), role));
        Response menu = get("/api/v1/ui/menu", &login);
        ASSERT_EQ(menu.status, 200);
        EXPECT_EQ(hrefs(parse(menu.body)), expected(role)) << "role " << role;
    }
}

TEST_F(OverviewTest, MenuGroupsAndLabels) {
    install();
    Login admin = sessionFor(adminId);
    std::map<std::string, Json::Value> items;
    for (const Json::Value& item : parse(get("/api/v1/ui/menu", &admin).body))
        items[item["href"].asString()] = item;
    struct Case {
        const char* href;
        const char* label;
        const char* group;
    };
    const Case cases[] = {
        {"/", "Dashboard", ""},
        {"/accounts/current", "Current accounts", "Accounts"},
        {"/accounts/savings", "Savings accounts", "Accounts"},
        {"/accounts/credit", "Credit accounts", "Accounts"},
        {"/transfers", "Transfers", "Accounts"},
        {"/income", "Income", "Income"},
        {"/planned-income", "Planned income", "Income"},
        {"/recurring-income", "Recurring income", "Income"},
        {"/expenses", "Expenses", "Expenses"},
        {"/recurring-expenses", "Recurring expenses", "Expenses"},
        {"/expense-categories", "Expense categories", "Expenses"},
        {"/budgets", "Budgets", "Expenses"},
        {"/debts", "Debts", ""},
        {"/taxes", "Taxes", ""},
        {"/banks", "Banks", "Reference data"},
        {"/countries", "Countries", "Reference data"},
        {"/currencies", "Currencies", "Reference data"},
        {"/users", "Users", "Administration"},
        {"/roles", "Roles", "Administration"},
        {"/reports/spending", "Spending timeline", "Reports"},
        {"/data/import", "Import expenses and income", "Data tools"},
        {"/data/export", "Export data", "Data tools"},
        {"/settings", "Settings", "Administration"},
        {"/plugins", "Plugins", "Administration"},
        {"/about", "About", ""},
    };
    for (const Case& test : cases) {
        ASSERT_TRUE(items.count(test.href)) << test.href;
        EXPECT_EQ(items[test.href]["label"].asString(), test.label) << test.href;
        EXPECT_EQ(items[test.href]["group"].asString(), test.group) << test.href;
    }
}

// Covers the position of plugin entries and the two conditions for being listed: an enabled row in
// the database and a manifest on disk.
TEST_F(OverviewTest, EnabledPluginsComeLastBeforeAbout) {
    // The manifests are written before install(), and the rows updated further down by path exist
    // afterwards without the test inserting them.
    for (const char* id : {"alpha", "beta"}) {
        fs::create_directories(root / "plugins" / id);
        std::ofstream(root / "plugins" / id / "plugin.yaml")
            << "id: " << id << "\nname: " << id << "\nmenu_label: Page " << id
            << "\ntext: t\napi_version: 1\n";
    }
    install();
    Login admin = sessionFor(adminId);
    // The application is not restarted after this update, so the menu must read the enabled flag
    // at request time.
    for (const char* id : {"alpha", "beta"})
        sql("UPDATE ztl_plugins SET enabled=1 WHERE path=?", {id});
    Json::Value menu = parse(get("/api/v1/ui/menu", &admin).body);
    // Counted from the end, because About is last: size - 2 is beta, size - 3 alpha and size - 4
    // the administrator's plugins page. The number of entries before them does not matter.
    Json::Value beta = menu[menu.size() - 2];
    EXPECT_EQ(beta["href"].asString(), "/plugins/beta");
    EXPECT_EQ(beta["label"].asString(), "Page beta");
    EXPECT_EQ(beta["group"].asString(), "Plugins");
    EXPECT_EQ(menu[menu.size() - 3]["href"].asString(), "/plugins/alpha");
    EXPECT_EQ(menu[menu.size() - 4]["href"].asString(), "/plugins");

    // Disabled, or enabled but without its manifest: not in the menu.
    sql("UPDATE ztl_plugins SET enabled=0 WHERE path='alpha'");
    // Beta's row stays enabled and just its folder goes, while alpha keeps its folder and loses
    // the flag, so each plugin fails a different condition.
    fs::remove_all(root / "plugins/beta");
    start();
    admin = sessionFor(adminId);
    std::vector<std::string> list = hrefs(parse(get("/api/v1/ui/menu", &admin).body));
    // With both plugins gone, the plugins page moves up to stand directly before About.
    EXPECT_EQ(list[list.size() - 2], "/plugins");
}

TEST_F(OverviewTest, LocaleTexts) {
    // A deliberately partial locale with one translated text, so that the other keys have to come
    // from English.
    std::ofstream(root / "lang/de_DE.yaml")
        << "meta:\n  locale: de_DE\n  name: Deutsch\ndashboard: Übersicht\n";
    install();
    Login admin = sessionFor(adminId);
    Json::Value english = parse(get("/api/v1/i18n/en_US", &admin).body);
    EXPECT_EQ(english["dashboard"].asString(), "Dashboard");
    // Nested keys of the YAML files are addressed with dots, as in "errors.not_found" and
    // "meta.locale".
    EXPECT_EQ(english["errors.not_found"].asString(), "The page or record was not found.");
    EXPECT_EQ(english["meta.locale"].asString(), "en_US");
    Json::Value german = parse(get("/api/v1/i18n/de_DE", &admin).body);
    EXPECT_EQ(german["dashboard"].asString(), "Übersicht");
    EXPECT_EQ(german["settings"].asString(), "Settings");
    EXPECT_EQ(german["meta.locale"].asString(), "de_DE");
    // Equal sizes show that the merged answer has neither gaps nor additional keys: the German
    // file contributes just keys that English has too.
    EXPECT_EQ(german.size(), english.size());
    // The last value starts with a valid id, which shows that the rest of the path is not cut off
    // before the lookup.
    for (const char* id : {"xx_XX", "", "en_US/x"})
        EXPECT_EQ(errorCode(get(std::string("/api/v1/i18n/") + id, &admin)), "not_found") << id;
}

// Gives two users accounts in overlapping currencies, then compares the administrator's sums with
// the user's own and with those of a user who has nothing.
TEST_F(OverviewTest, DashboardSumsWhatTheUserMaySee) {
    install();
    std::int64_t alice = addUser("alice", 2);
    std::int64_t euroAccount = account("ztl_accounts_current", adminId, "EUR", 100);
    std::int64_t aliceEuro = account("ztl_accounts_current", alice, "EUR", 50.5);
    account("ztl_accounts_current", alice, "USD", 7);
    account("ztl_accounts_savings", adminId, "EUR", 1000);
    account("ztl_accounts_savings", alice, "EUR", 10);
    account("ztl_accounts_credit", alice, "CHF", -20);
    // A debt names no user and no currency, so the dashboard must find both through the account.
    // One debt hangs on each user's euro account, which makes 300 + 40 = 340 for the administrator
    // and 40 for alice.
    for (auto [accountId, amount] : {std::pair{euroAccount, 300.0}, std::pair{aliceEuro, 40.0}})
        app->database().execute(
            "INSERT INTO ztl_debts(id_account,name,amount,date) VALUES(?,'Loan',?,0)",
            {Json::Int64(accountId), amount});

    Login admin = sessionFor(adminId);
    Json::Value all = parse(get("/api/v1/dashboard", &admin).body);
    ASSERT_EQ(all["current_accounts"].size(), 2u);
    EXPECT_EQ(all["current_accounts"][0]["currency"].asString(), "EUR");
    // 100 from the administrator's account plus 50.5 from alice's. The euro row comes before the
    // dollar row because totals are sorted by ISO code.
    EXPECT_DOUBLE_EQ(all["current_accounts"][0]["amount"].asDouble(), 150.5);
    EXPECT_EQ(all["current_accounts"][0]["id"].asInt64(), currency("EUR"));
    EXPECT_EQ(all["current_accounts"][0]["name"].asString(), "Euro");
    EXPECT_EQ(all["current_accounts"][1]["currency"].asString(), "USD");
    EXPECT_DOUBLE_EQ(all["savings_accounts"][0]["amount"].asDouble(), 1010);
    EXPECT_DOUBLE_EQ(all["credit_accounts"][0]["amount"].asDouble(), -20);
    EXPECT_DOUBLE_EQ(all["debts"][0]["amount"].asDouble(), 340);

    Login own = sessionFor(alice);
    Json::Value mine = parse(get("/api/v1/dashboard", &own).body);
    // Alice's own 50.5 without the administrator's 100. She still has two rows, since her dollar
    // account forms a currency of its own.
    EXPECT_DOUBLE_EQ(mine["current_accounts"][0]["amount"].asDouble(), 50.5);
    EXPECT_EQ(mine["current_accounts"].size(), 2u);
    EXPECT_DOUBLE_EQ(mine["savings_accounts"][0]["amount"].asDouble(), 10);
    EXPECT_EQ(mine["credit_accounts"].size(), 1u);
    EXPECT_DOUBLE_EQ(mine["debts"][0]["amount"].asDouble(), 40);

    // A user without accounts must get five empty lists and not zero sums.
    Login nobody = sessionFor(addUser("bob", 3));
    Json::Value none = parse(get("/api/v1/dashboard", &nobody).body);
    for (const char* member :
         {"current_accounts", "savings_accounts", "credit_accounts", "debts", "recent_expenses"}) {
        // The type is checked separately because a JSON null also has size 0 and would pass the
        // size check alone.
        EXPECT_TRUE(none[member].isArray()) << member;
        EXPECT_EQ(none[member].size(), 0u) << member;
    }
}

// Twelve expenses on six dates, two for each date, so both the limit of eight and the order among
// equal dates are put to the test.
TEST_F(OverviewTest, RecentExpensesAreTheEightNewest) {
    install();
    std::int64_t alice = addUser("alice", 2);
    std::int64_t adminAccount = account("ztl_accounts_current", adminId, "EUR", 1000);
    std::int64_t aliceAccount = account("ztl_accounts_current", alice, "EUR", 1000);
    std::vector<std::int64_t> ids;
    for (int day = 0; day < 6; ++day)
        ids.push_back(expense(adminAccount, "EUR", 1, day * 86400, "admin " + std::to_string(day)));
    for (int day = 0; day < 6; ++day)  // same dates: the higher id comes first
        ids.push_back(expense(aliceAccount, "EUR", 2, day * 86400, "alice " + std::to_string(day)));

    Login admin = sessionFor(adminId);
    Json::Value recent = parse(get("/api/v1/dashboard", &admin).body)["recent_expenses"];
    ASSERT_EQ(recent.size(), 8u);
    std::vector<std::string> names;
    for (const Json::Value& row : recent) names.push_back(row["name"].asString());
    // Dates fall from day 5 to day 2, and within a date alice's row leads because it was inserted
    // later. Days 1 and 0 drop out: four dates of two rows fill the eight places.
    EXPECT_EQ(names, (std::vector<std::string>{"alice 5", "admin 5", "alice 4", "admin 4",
                                               "alice 3", "admin 3", "alice 2", "admin 2"}));
    EXPECT_EQ(recent[0]["currency"].asString(), "EUR");
    EXPECT_EQ(recent[0]["date"].asInt64(), 5 * 86400);
    // Index 11 is the twelfth insert, alice's expense of day 5.
    EXPECT_EQ(recent[0]["id"].asInt64(), ids[11]);
    EXPECT_DOUBLE_EQ(recent[0]["amount"].asDouble(), 2);

    Login own = sessionFor(alice);
    Json::Value mine = parse(get("/api/v1/dashboard", &own).body)["recent_expenses"];
    // The owner condition applies before the limit. If it came after, she would get just her four
    // rows among the newest eight instead of her six.
    ASSERT_EQ(mine.size(), 6u);
    for (const Json::Value& row : mine) EXPECT_EQ(row["name"].asString().substr(0, 5), "alice");
}

TEST_F(OverviewTest, HistoryPagesAndBounds) {
    install();
    std::int64_t alice = addUser("alice", 2);
    std::int64_t accountId = account("ztl_accounts_current", alice, "EUR", 0);
    std::int64_t otherAccount = account("ztl_accounts_current", adminId, "EUR", 0);
    // Row n has date n * 100 and amount n, so dates run from 100 to 12000 and an expected position
    // can be worked out from the row number.
    for (int row = 1; row <= 120; ++row)
        sql("INSERT INTO ztl_account_history_current(id_account,date,amount) VALUES(?,?,?)",
            {Json::Int64(accountId), Json::Int64(row * 100), row});
    // Belongs to another account but has a date inside the same range, so a missing account
    // condition would raise the total to 121.
    sql("INSERT INTO ztl_account_history_current(id_account,date,amount) VALUES(?,5000,1)",
        {Json::Int64(otherAccount)});

    Login own = sessionFor(alice);
    std::string path = "/api/v1/accounts/current/" + std::to_string(accountId) + "/history";
    // Page 2 skips the 50 newest rows, 120 down to 71, and returns rows 70 to 21, hence the dates
    // 7000 and 2100 below. The total stays 120, as it counts matches and not the rows of the page.
    Json::Value second = parse(get(path, &own, {{"page", "2"}}).body);
    EXPECT_EQ(second["total"].asInt(), 120);
    EXPECT_EQ(second["page"].asInt(), 2);
    EXPECT_EQ(second["page_size"].asInt(), 50);
    EXPECT_EQ(second["currency"]["iso"].asString(), "EUR");
    EXPECT_EQ(second["currency"]["name"].asString(), "Euro");
    ASSERT_EQ(second["items"].size(), 50u);
    EXPECT_EQ(second["items"][0]["date"].asInt(), 7000);  // the 51st newest
    EXPECT_EQ(second["items"][49]["date"].asInt(), 2100);
    EXPECT_EQ(second["items"][0]["id_account"].asInt64(), accountId);

    Json::Value window = parse(get(path, &own, {{"from", "1000"}, {"to", "2000"}}).body);
    // Rows 10 to 20 match, 11 in number, because the bounds 1000 and 2000 themselves count.
    EXPECT_EQ(window["total"].asInt(), 11);
    EXPECT_EQ(window["items"][0]["date"].asInt(), 2000);

    // A reversed range is valid input that matches nothing.
    Json::Value empty = parse(get(path, &own, {{"from", "3000"}, {"to", "2000"}}).body);
    EXPECT_EQ(empty["total"].asInt(), 0);
    EXPECT_EQ(empty["items"].size(), 0u);

    // Values beyond the accepted times and pages, plus one that is no number. The upper time limit
    // is pinned from both sides: 253402300800 is refused here and 253402300799 is accepted below.
    for (auto [name, value] :
         {std::pair{"from", "253402300800"}, std::pair{"to", "-62135596801"},
          std::pair{"from", "x"}, std::pair{"page", "0"}, std::pair{"page", "1000001"}}) {
        EXPECT_EQ(errorCode(get(path, &own, {{name, value}})), "invalid_input") << name << value;
    }
    EXPECT_EQ(get(path, &own, {{"to", "253402300799"}}).status, 200);

    // Another user's account is not there for her; the administrator sees it.
    std::string foreign = "/api/v1/accounts/current/" + std::to_string(otherAccount) + "/history";
    // The answer is the same as for an account that does not exist, so it does not reveal that the
    // id is taken.
    EXPECT_EQ(errorCode(get(foreign, &own)), "not_found");
    Login admin = sessionFor(adminId);
    // The single row is the one inserted above with date 5000.
    EXPECT_EQ(parse(get(foreign, &admin).body)["total"].asInt(), 1);

    // Without the API prefix the same path gives the HTML shell. Its data-route has no leading
    // slash and must name the account, since the page itself holds no history rows.
    Response page = get("/accounts/current/" + std::to_string(accountId) + "/history", &own);
    EXPECT_NE(
        page.body.find("data-route=\"accounts/current/" + std::to_string(accountId) + "/history\""),
        std::string::npos);
    EXPECT_NE(page.body.find("<h1>Account history</h1>"), std::string::npos);
}

TEST_F(OverviewTest, SavingsHistoryUsesItsOwnTable) {
    install();
    std::int64_t savings = account("ztl_accounts_savings", adminId, "USD", 5);
    // The test writes no history row itself: changing the amount makes the database record one.
    // The total of 1 with amount 6 also shows that creating the account with 5 recorded nothing.
    sql("UPDATE ztl_accounts_savings SET amount=6 WHERE id=?", {Json::Int64(savings)});
    Login admin = sessionFor(adminId);
    Json::Value history =
        parse(get("/api/v1/accounts/savings/" + std::to_string(savings) + "/history", &admin).body);
    // Would be 0 if the savings path read the table of the current accounts.
    EXPECT_EQ(history["total"].asInt(), 1);
    EXPECT_DOUBLE_EQ(history["items"][0]["amount"].asDouble(), 6);
    EXPECT_EQ(history["currency"]["iso"].asString(), "USD");
}

TEST_F(OverviewTest, AboutShowsVersionsAndPlatform) {
    install();
    Login admin = sessionFor(adminId);
    Response about = get("/about", &admin);
    ASSERT_EQ(about.status, 200);
    EXPECT_NE(about.body.find(std::string("<dd>") + programVersion + "</dd>"), std::string::npos);
    EXPECT_NE(about.body.find(std::string("<dd>") + currentSchemaVersion + "</dd>"),
              std::string::npos);
    EXPECT_NE(about.body.find("<dd>Linux"), std::string::npos);
    EXPECT_NE(about.body.find("<dd>3."), std::string::npos);  // the SQLite library
    EXPECT_NE(about.body.find("<h1>About</h1>"), std::string::npos);
    EXPECT_NE(about.body.find("content=\"" + admin.csrf + "\""), std::string::npos);
    EXPECT_EQ(call("POST", "/about", &admin).status, 404);
}

}  // namespace
}  // namespace ztl
