#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "reports/report_fixture.h"

namespace ztl::reporting {
namespace {

using Lines = std::vector<std::string>;

class Estimates : public ReportLedger {
protected:
    // What the estimates must say, worked out entry by entry: an entry dated before tomorrow
    // has happened; an open planned entry (status 0, or none for expenses) from tomorrow on
    // is expected; everything else, and every entry without an amount, counts nowhere.
    Lines expected(Who who, std::int64_t onlyAccount = 0, std::int64_t readersToday = 0) const {
        struct Sums {
            double income = 0;
            double expenses = 0;
        };
        std::map<std::tuple<std::int64_t, std::int64_t, std::string>, Sums> rows;
        const std::int64_t tomorrow = (readersToday ? readersToday : today) + day;
        for (const Entry& e : entries) {
            if (!visible(who, account("current", e.account)) || !e.amount) continue;
            if (onlyAccount && e.account != onlyAccount) continue;
            bool planned = e.kind == Kind::plannedIncome || e.kind == Kind::plannedExpense;
            bool income = e.kind == Kind::income || e.kind == Kind::plannedIncome;
            if (planned && (e.date < tomorrow || (e.status && *e.status != 0))) continue;
            if (!planned && e.date >= tomorrow) continue;
            Sums& sums = rows[{currencyOf(e), e.date / day * day, planned ? "planned" : "actual"}];
            (income ? sums.income : sums.expenses) += *e.amount;
        }
        Lines result;
        for (const auto& [key, sums] : rows) {
            const auto& [currency, when, basis] = key;
            result.push_back(std::to_string(currency) + " " + currencyLabel(currency) + " " +
                             std::to_string(when) + " " + basis + " " + number(sums.income) + " " +
                             number(sums.expenses) + " " + number(sums.income - sums.expenses));
        }
        std::sort(result.begin(), result.end());
        return result;
    }

    // The rows as lines; the order of the two bases within one day is not fixed, so the
    // lines are sorted after checking that currency and day never go backwards.
    Lines got(Who who, const Filters& filters = {},
              std::optional<std::int64_t> readersToday = std::nullopt) {
        Json::Value rows = run("estimates", who, filters, readersToday);
        Lines result;
        std::pair<std::int64_t, std::int64_t> last{0, 0};
        for (const Json::Value& row : rows) {
            std::pair<std::int64_t, std::int64_t> at{row["id_currency"].asInt64(),
                                                     row["day"].asInt64()};
            EXPECT_LE(last, at) << "rows out of order";
            last = at;
            result.push_back(row["id_currency"].asString() + " " + row["currency"].asString() +
                             " " + row["day"].asString() + " " + row["basis"].asString() + " " +
                             number(row["income"]) + " " + number(row["expenses"]) + " " +
                             number(row["net"]));
        }
        std::sort(result.begin(), result.end());
        return result;
    }
};

TEST_F(Estimates, ActualUpToTodayPlannedFromTomorrow) {
    for (Who who : {admin, user, reader}) EXPECT_EQ(got(who), expected(who)) << who.name;
    EXPECT_EQ(got(user, {{"id_account", "2"}}), expected(user, 2));

    // Spelled out for the user's euro account: today's expense and income are actual;
    // today's planned entries count nowhere; tomorrow's open plans are planned (the
    // amountless one left out); the day after holds the expense without status (the
    // closed income and the dollar expense of that day are elsewhere or nowhere).
    const std::string eurLabel = std::to_string(eur) + " EUR ";
    Lines rows = got(user, {{"id_currency", std::to_string(eur)}});
    auto has = [&](const std::string& line) {
        return std::find(rows.begin(), rows.end(), line) != rows.end();
    };
    EXPECT_TRUE(has(eurLabel + std::to_string(today) + " actual 25 6 19"));
    EXPECT_TRUE(has(eurLabel + std::to_string(today + day) + " planned 200 30 170"));
    EXPECT_TRUE(has(eurLabel + std::to_string(today + 2 * day) + " planned 0 20 -20"));
    EXPECT_FALSE(has(eurLabel + std::to_string(today) + " planned 50 11 39"));
    // The dollar expense planned on the euro account counts in dollars.
    Lines dollars = got(user, {{"id_currency", std::to_string(usd)}});
    EXPECT_NE(std::find(dollars.begin(), dollars.end(),
                        std::to_string(usd) + " USD " + std::to_string(today + 2 * day) +
                            " planned 0 5 -5"),
              dollars.end());
}

// For a reader whose calendar is a day ahead of UTC (Berlin just after midnight), what is dated
// tomorrow in UTC has happened, and the plans dated then are due today, not to come; for one a
// day behind (New York in the evening), today's UTC entries are still to come.
TEST_F(Estimates, TodayIsTheReadersDay) {
    for (std::int64_t readersToday : {today + day, today - day})
        for (Who who : {admin, user, reader})
            EXPECT_EQ(got(who, {}, readersToday), expected(who, 0, readersToday))
                << who.name << " " << readersToday - today;
    const std::string eurLabel = std::to_string(eur) + " EUR ";
    Lines ahead = got(user, {{"id_currency", std::to_string(eur)}}, today + day);
    auto has = [&](const std::string& line) {
        return std::find(ahead.begin(), ahead.end(), line) != ahead.end();
    };
    // Tomorrow's plans of 200 and 30 are neither actual nor to come for her any more.
    EXPECT_FALSE(has(eurLabel + std::to_string(today + day) + " planned 200 30 170"));
    EXPECT_TRUE(has(eurLabel + std::to_string(today + 2 * day) + " planned 0 20 -20"));
    EXPECT_TRUE(has(eurLabel + std::to_string(today) + " actual 25 6 19"));
}

}  // namespace
}  // namespace ztl::reporting
