// The budget of a month: the budget row that applies to each category in the month, beside
// what the expenses the user sees spent on it then.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "records/records.h"
#include "reports/report_fixture.h"
#include "reports/reports.h"

namespace ztl::reporting {
namespace {

const std::int64_t january = day0;              // 2024-01-01
const std::int64_t february = day0 + 31 * day;  // 2024-02-01
const std::int64_t december = day0 - 31 * day;  // 2023-12-01

class Budget : public ReportLedger {
protected:
    Budget() {
        db().execute(
            "INSERT INTO ztl_budgets(id,id_category,id_currency,amount,date) VALUES"
            "(1,1,?1,100,?2),"          // Food from December: 100
            "(2,1,?1,150,?3+86400*9),"  // from the 10th of January: 150 for all of January
            "(3,2,?1,900,?4),"          // Rent only from February
            "(4,3,?1,20,?2),"           // Unused from December ...
            "(5,3,?1,NULL,?3),"         // ... and no more from January
            "(6,1,?5,80,?2)",           // Food in dollars
            {eur, december, january, february, usd});
    }

    Json::Value budget(Who who, const Filters& filters) {
        return ztl::report(db(), "budget", filters, who.role, who.id);
    }
    std::string tryBudget(Who who, const Filters& filters) {
        return outcome([&] { budget(who, filters); });
    }

    // "category budget spent" per item, the budget "-" where none applies.
    std::vector<std::string> lines(const Json::Value& answer) {
        std::vector<std::string> result;
        for (const Json::Value& item : answer["items"])
            result.push_back(item["category"].asString() + " " +
                             (item["budget"].isNull() ? "-" : number(item["budget"])) + " " +
                             number(item["spent"]));
        return result;
    }

    // What `who` sees spent per category in `currency` between the two instants.
    std::map<std::int64_t, double> spent(Who who, std::int64_t currency, std::int64_t from,
                                         std::int64_t to) {
        std::map<std::int64_t, double> sums;
        for (const Entry& e : entries)
            if (e.kind == Kind::expense && e.amount && currencyOf(e) == currency &&
                e.date >= from && e.date <= to && visible(who, account("current", e.account)))
                sums[e.category] += *e.amount;
        return sums;
    }
};

TEST_F(Budget, TheBudgetOfTheMonthBesideWhatWasSpent) {
    for (Who who : {admin, user, reader}) {
        auto sums = spent(who, eur, january, february - 1);
        // Any second of January asks for all of January.
        const Json::Value answer = budget(who, {{"month", std::to_string(january + 20 * day)},
                                                {"id_currency", std::to_string(eur)}});
        EXPECT_EQ(lines(answer),
                  (std::vector<std::string>{"Food 150 " + number(sums[1]),
                                            "Rent - " + number(sums[2]), "Unused - 0"}))
            << who.name;
        EXPECT_EQ(answer["from"].asInt64(), january);
        EXPECT_EQ(answer["to"].asInt64(), february - 1);
    }
    ASSERT_NE(spent(admin, eur, january, february - 1)[1],
              spent(user, eur, january, february - 1)[1]);
    // December had the first Food budget and the Unused one; February the rent as well.
    EXPECT_EQ(lines(budget(admin, {{"month", std::to_string(december)},
                                   {"id_currency", std::to_string(eur)}})),
              (std::vector<std::string>{"Food 100 0", "Rent - 0", "Unused 20 0"}));
    EXPECT_EQ(lines(budget(admin, {{"month", std::to_string(february)},
                                   {"id_currency", std::to_string(eur)}}))[1],
              "Rent 900 0");
    // Another currency has budgets and spending of its own.
    auto dollars = spent(admin, usd, january, february - 1);
    EXPECT_EQ(lines(budget(admin, {{"month", std::to_string(january)},
                                   {"id_currency", std::to_string(usd)}}))[0],
              "Food 80 " + number(dollars[1]));
}

// Of the rows a category has in one currency, the one of the latest day applies; of two
// rows of that same day, the one written last. A row written later for an earlier day
// changes nothing after the later one's day.
TEST_F(Budget, OfTwoRowsOfOneDayTheOneWrittenLastApplies) {
    db().execute(
        "INSERT INTO ztl_budgets(id,id_category,id_currency,amount,date) VALUES"
        "(7,2,?1,950,?4),"   // Rent: a second row on the day of the 900
        "(8,1,?1,70,?2),"    // Food: a second row on the day of the 100, before the 150
        "(9,3,?1,NULL,?2),"  // Unused: ended on the day its 20 began
        "(10,3,?1,35,?3),"   // ... and on the day it ended again, set anew to 35 ...
        "(11,3,?1,40,?3)",   // ... and then to 40
        {eur, december, january, february});
    const auto month = [&](std::int64_t instant) {
        return lines(budget(
            admin, {{"month", std::to_string(instant)}, {"id_currency", std::to_string(eur)}}));
    };
    EXPECT_EQ(month(december), (std::vector<std::string>{"Food 70 0", "Rent - 0", "Unused - 0"}));
    auto sums = spent(admin, eur, january, february - 1);
    EXPECT_EQ(month(january),
              (std::vector<std::string>{"Food 150 " + number(sums[1]), "Rent - " + number(sums[2]),
                                        "Unused 40 0"}));
    EXPECT_EQ(month(february)[1], "Rent 950 0");
}

TEST_F(Budget, ExpensesWithoutACategoryComeLast) {
    db().execute(
        "INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,amount,date) "
        "VALUES(1,?,NULL,'Odds',4.5,?)",
        {eur, january + day});
    const Json::Value items = budget(
        admin, {{"month", std::to_string(january)}, {"id_currency", std::to_string(eur)}})["items"];
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(items[3]["id_category"].isNull());
    EXPECT_EQ(number(items[3]["spent"]), "4.5");
    // Nobody else sees the administrator's uncategorised expense.
    EXPECT_EQ(budget(user, {{"month", std::to_string(january)},
                            {"id_currency", std::to_string(eur)}})["items"]
                  .size(),
              3u);
}

TEST_F(Budget, RefusesWhatItDoesNotTake) {
    const std::string month = std::to_string(january);
    const std::string currency = std::to_string(eur);
    for (const Filters& wrong : std::vector<Filters>{
             {},
             {{"month", month}},
             {{"id_currency", currency}},
             {{"month", month}, {"id_currency", currency}, {"id_account", "1"}},
             {{"month", "253402300800"}, {"id_currency", currency}},
             {{"month", "x"}, {"id_currency", currency}},
             {{"month", month}, {"id_currency", "0"}},
         })
        EXPECT_EQ(tryBudget(admin, wrong), "invalid_input 422");
    // The last month there is.
    EXPECT_EQ(budget(admin, {{"month", "253402300799"}, {"id_currency", currency}})["to"].asInt64(),
              253402300799);
}

}  // namespace
}  // namespace ztl::reporting
