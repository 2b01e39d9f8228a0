// The net worth by month, the currencies a report can show and the opening of the balances
// by booking day, over the report ledger with transfers between all three kinds of account,
// debts, a second credit account and a fourth person who reads an account of the user's.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"
#include "reports/report_fixture.h"
#include "storage/testing.h"

namespace ztl::reporting {
namespace {

using Lines = std::vector<std::string>;

// A role-2 user who owns one account and reads the user's euro account and card.
constexpr Who viewer{2, 4, "viewer"};

// Days of 2024 (day0 is 1 January).
constexpr std::int64_t jan15 = day0 + 14 * day, jan20 = day0 + 19 * day, jan31 = day0 + 30 * day;
constexpr std::int64_t feb10 = day0 + 40 * day, feb15 = day0 + 45 * day, feb29 = day0 + 59 * day;
constexpr std::int64_t mar1 = day0 + 60 * day, mar5 = day0 + 64 * day, mar31 = day0 + 90 * day;
constexpr std::int64_t apr2 = day0 + 92 * day, apr10 = day0 + 100 * day;

class NetWorth : public ReportLedger {
protected:
    NetWorth() {
        db().execute(
            "INSERT INTO ztl_users(id,username,is_admin,id_role,password) VALUES(4,'vera',0,2,?)",
            {fixtures::storedPassword()});
        addAccount({"current", 5, 4, eur, "Vera EUR"}, 10);
        addAccount({"credit", 2, 1, eur, "Admin card"}, -200);
        shares = {{"current", 2, 4}, {"credit", 1, 4}};
        for (const Share& share : shares)
            db().execute("INSERT INTO ztl_account_shares_" + share.kind +
                             "(id_shared_account,id_user,may_write) VALUES(?,?,0)",
                         {share.account, share.user});
        transfer(1, "savings", 1, "out", 100, feb10);
        transfer(2, "credit", 1, "out", 50, mar5);
        transfer(2, "credit", 1, "in", 30, jan20);
        transfer(2, "current", 4, "out", 20, feb15);
        transfer(3, "savings", 2, "in", 15, mar31 + 3600);
        transfer(1, "credit", 2, "out", 60, apr10);
        // Open debts count from their day on; paid ones and those without an amount never.
        debt(2, 300, 0, jan15);
        debt(2, 100, 1, day0 + 9 * day);
        debt(1, 250, 0, feb29 + 7200);
        debt(4, 40, 0, apr2);
        debt(3, 80, 0, mar1);
        debt(2, std::nullopt, 0, jan31);
    }

    void addAccount(const Account& a, double opening) {
        const bool credit = a.kind == "credit";
        db().execute("INSERT INTO ztl_accounts_" + a.kind + "(id,id_user,id_currency,name,amount" +
                         (credit ? ",id_current_account" : "") + ") VALUES(?,?,?,?,?" +
                         (credit ? ",1" : "") + ")",
                     {a.id, a.owner, a.currency, a.name, opening});
        accounts.push_back(a);
    }

    // Booked as the administrator books it, through the records layer, which posts it to both
    // accounts: out of the current account into the other ('out'), or the other way ('in').
    void transfer(std::int64_t current, const std::string& kind, std::int64_t other,
                  const char* direction, double amount, std::int64_t date) {
        Json::Value body(Json::objectValue);
        body["id_account"] = Json::Int64(current);
        body["id_to_" + kind] = Json::Int64(other);
        body["direction"] = direction;
        body["name"] = "Transfer";
        body["amount"] = amount;
        body["date"] = Json::Int64(date);
        const Resource& transfers = resourceFor("transfers");
        checkWrite(db(), transfers, "POST", admin.role, admin.id, 0);
        bool deleted = false;
        writeResource(db(), transfers, "POST", body, admin.role, admin.id, 0, deleted);
    }

    void debt(std::int64_t account, std::optional<double> amount, int status, std::int64_t date) {
        db().execute(
            "INSERT INTO ztl_debts(id_account,name,amount,date,status) VALUES(?,'Loan',?,?,?)",
            {account, amount ? Json::Value(*amount) : Json::Value(), date, status});
    }

    Lines worth(Who who, const Filters& filters) {
        Lines result;
        for (const Json::Value& row : run("net-worth", who, filters)) {
            std::string line = row["currency"].asString() + " " + row["date"].asString();
            for (const char* column : {"current", "savings", "credit", "debts", "net"})
                line += " " + number(row[column]);
            result.push_back(line);
        }
        return result;
    }
};

const Filters firstQuarter = {{"from", std::to_string(day0)},
                              {"to", std::to_string(mar31 + day - 1)}};

std::string at(std::int64_t date) { return " " + std::to_string(date) + " "; }

// Worked by hand from the balances as they stand back through the bookings: per currency and
// month end, current, savings and credit balances, the open debts, and what is left.
TEST_F(NetWorth, MonthEndsFromTheBalancesAsTheyStand) {
    struct Case {
        Who who;
        Lines expected;
    };
    const std::vector<Case> cases = {
        // Current: admin 1250 1150 1150 (-100 on 10 Feb), the user's 616.5 596.5 546.5 (+30
        // on 20 Jan, -20 on 15 Feb, -50 on 5 Mar), Rita's 117 137 137, Vera's 10. Credit: the
        // user's card -30 -30 20, the administrator's -200. Debts: 300 from 15 Jan, 250 from 29
        // Feb; in dollars 80 from 1 March, savings 70 70 55 (-15 on 31 March).
        {admin,
         {"EUR" + at(jan31) + "1993.5 50 -230 300 1513.5",
          "EUR" + at(feb29) + "1893.5 150 -230 550 1263.5",
          "EUR" + at(mar31) + "1843.5 150 -180 550 1263.5", "USD" + at(jan31) + "343 70 0 0 413",
          "USD" + at(feb29) + "343 70 0 0 413", "USD" + at(mar31) + "358 55 0 80 333",
          "Shells" + at(jan31) + "0 5 0 0 5", "Shells" + at(feb29) + "0 5 0 0 5",
          "Shells" + at(mar31) + "0 5 0 0 5"}},
        {user,
         {"EUR" + at(jan31) + "616.5 0 -30 300 286.5", "EUR" + at(feb29) + "596.5 0 -30 300 266.5",
          "EUR" + at(mar31) + "546.5 0 20 300 266.5", "USD" + at(jan31) + "343 70 0 0 413",
          "USD" + at(feb29) + "343 70 0 0 413", "USD" + at(mar31) + "358 55 0 80 333",
          "Shells" + at(jan31) + "0 5 0 0 5", "Shells" + at(feb29) + "0 5 0 0 5",
          "Shells" + at(mar31) + "0 5 0 0 5"}},
        // The transfer from the user's account raised Rita's on 15 February; her debt is
        // dated after the period.
        {reader,
         {"EUR" + at(jan31) + "117 0 0 0 117", "EUR" + at(feb29) + "137 0 0 0 137",
          "EUR" + at(mar31) + "137 0 0 0 137"}},
        // Vera reads the user's euro account with its debt and his card, besides her own.
        {viewer,
         {"EUR" + at(jan31) + "626.5 0 -30 300 296.5", "EUR" + at(feb29) + "606.5 0 -30 300 276.5",
          "EUR" + at(mar31) + "556.5 0 20 300 276.5"}},
    };
    for (const Case& c : cases) EXPECT_EQ(worth(c.who, firstQuarter), c.expected) << c.who.name;

    // A period that ends within a month ends that month on its last day; one that starts
    // within a month takes the whole month's end.
    EXPECT_EQ(worth(user, {{"from", std::to_string(day0 + 35 * day)},
                           {"to", std::to_string(feb10 + 3600)},
                           {"id_currency", std::to_string(eur)}}),
              Lines{"EUR" + at(feb10) + "616.5 0 -30 300 286.5"});
    EXPECT_EQ(worth(reader, {{"from", std::to_string(feb15)}, {"to", std::to_string(feb15)}}),
              Lines{"EUR" + at(feb15) + "137 0 0 0 137"});
    EXPECT_EQ(worth(admin, {{"from", std::to_string(jan20)},
                            {"to", std::to_string(mar5)},
                            {"id_currency", std::to_string(usd)}}),
              (Lines{"USD" + at(jan31) + "343 70 0 0 413", "USD" + at(feb29) + "343 70 0 0 413",
                     "USD" + at(mar5) + "343 70 0 80 333"}));
}

// The current month ends today: the user's dollars stand at 356 with an expense of 2 booked
// for tomorrow, and the euros hold today's entries; months after today have no point.
TEST_F(NetWorth, TheCurrentMonthEndsToday) {
    const Filters fromThisMonth = {{"from", std::to_string(today)}, {"to", "253402300799"}};
    EXPECT_EQ(worth(user, fromThisMonth),
              (Lines{"EUR" + at(today) + "565.5 0 20 300 285.5",
                     "USD" + at(today) + "358 55 0 80 333", "Shells" + at(today) + "0 5 0 0 5"}));
    EXPECT_EQ(worth(user, {{"from", std::to_string(today + 40 * day)}}), Lines{});
    // Without a period: twelve month ends up to today.
    Json::Value year = run("net-worth", reader);
    ASSERT_EQ(year.size(), 12u);
    EXPECT_EQ(year[11u]["date"].asInt64(), today);
    // Rita's debt of April 2024 is open today.
    EXPECT_EQ(number(year[11u]["net"]), "97");
    for (Json::ArrayIndex i = 0; i + 1 < year.size(); ++i) {
        const std::time_t date = year[i]["date"].asInt64();
        const std::time_t next = date + day;
        EXPECT_EQ(date % day, 0) << date;
        const int month = std::gmtime(&date)->tm_mon;
        EXPECT_NE(month, std::gmtime(&next)->tm_mon) << date << " is not the last day of a month";
    }
}

TEST_F(NetWorth, RefusesWhatItDoesNotTake) {
    for (const Filters& wrong : std::vector<Filters>{{{"id_account", "1"}},
                                                     {{"account_type", "current"}},
                                                     {{"status", "0"}},
                                                     {{"from", "10"}, {"to", "9"}},
                                                     {{"from", "253402300800"}},
                                                     {{"to", "x"}},
                                                     {{"id_currency", "0"}}})
        EXPECT_EQ(tryRun("net-worth", viewer, wrong), "invalid_input 422");
}

// The currency filter offers the currencies of the accounts a user sees and of the expenses
// on them: Vera's shared euro account holds a planned expense in dollars.
TEST_F(NetWorth, CurrenciesOfWhatTheUserSees) {
    const auto labels = [&](Who who) {
        Lines result;
        for (const Json::Value& row : run("currencies", who))
            result.push_back(row["id_currency"].asString() + " " + row["currency"].asString() +
                             " " + row["iso"].asString() + " " + row["name"].asString());
        return result;
    };
    const std::string euro = std::to_string(eur) + " EUR EUR Euro";
    const std::string dollar = std::to_string(usd) + " USD USD US Dollar";
    EXPECT_EQ(labels(admin), (Lines{euro, dollar, "9001 Shells  Shells"}));
    EXPECT_EQ(labels(user), (Lines{euro, dollar, "9001 Shells  Shells"}));
    EXPECT_EQ(labels(reader), Lines{euro});
    EXPECT_EQ(labels(viewer), (Lines{euro, dollar}));
    EXPECT_EQ(tryRun("currencies", viewer, {{"id_currency", "42"}}), "invalid_input 422");
}

// With a transfer on the period's first day, the savings line opens before it and the day
// ends after it: both points stand on that day.
TEST_F(NetWorth, BookedBalancesOpenBeforeTheFirstDaysBookings) {
    Lines rows;
    for (const Json::Value& row :
         run("booked-balances", admin,
             {{"account_type", "savings"}, {"from", std::to_string(feb10)}, {"id_currency", "42"}}))
        rows.push_back(row["account"].asString() + at(row["date"].asInt64()) +
                       number(row["amount"]) + " " + row["opening"].asString());
    EXPECT_EQ(rows,
              (Lines{"Admin savings" + at(feb10) + "50 1", "Admin savings" + at(feb10) + "150 0"}));
    // Vera sees the user's euro account through her share, the user's savings not at all.
    EXPECT_EQ(run("booked-balances", viewer, {{"account_type", "savings"}}).size(), 0u);
    // The user's euro account moved on 2 and 3 January, by transfers on 20 January, 15
    // February and 5 March, and today.
    EXPECT_EQ(run("booked-balances", viewer, {{"id_account", "2"}}).size(), 6u);
}

}  // namespace
}  // namespace ztl::reporting
