#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/json.h"
#include "records/records.h"
#include "reports/report_fixture.h"
#include "reports/reports.h"

namespace ztl::reporting {
namespace {

using Lines = std::vector<std::string>;

const Who everyone[] = {admin, user, reader};
const char* const categoryNames[] = {"", "Food", "Rent", "Unused"};

// The rows of a report as lines of the named columns, numbers compared by value.
Lines lines(const Json::Value& rows, const std::vector<const char*>& columns) {
    Lines result;
    for (const Json::Value& row : rows) {
        std::string line;
        for (const char* column : columns) {
            const Json::Value& value = row[column];
            if (!line.empty()) line += " ";
            line += value.isNumeric() || value.isNull() ? number(value) : value.asString();
        }
        result.push_back(line);
    }
    return result;
}

std::string join(std::initializer_list<std::string> parts) {
    std::string line;
    for (const std::string& part : parts) line += (line.empty() ? "" : " ") + part;
    return line;
}

class Reports : public ReportLedger {
protected:
    // Sum and count of amounts per key, as SUM and COUNT see them.
    struct Total {
        double sum = 0;
        int count = 0;
        void add(const std::optional<double>& amount) {
            if (amount) sum += *amount, ++count;
        }
    };

    bool visibleEntry(Who who, const Entry& e) const {
        return visible(who, account("current", e.account));
    }

    Lines expectedSpending(Who who, std::int64_t onlyAccount = 0) const {
        std::map<std::pair<std::int64_t, std::int64_t>, Total> totals;
        for (const Entry& e : entries) {
            if (e.kind != Kind::expense || !visibleEntry(who, e)) continue;
            if (onlyAccount && e.account != onlyAccount) continue;
            totals[{currencyOf(e), e.date / day * day}].add(e.amount);
        }
        Lines result;
        for (const auto& [key, total] : totals)
            if (total.count > 0)
                result.push_back(join({std::to_string(key.first), currencyLabel(key.first),
                                       std::to_string(key.second), number(total.sum)}));
        return result;
    }

    Lines expectedCategories(Who who) const {
        std::map<std::pair<std::int64_t, std::int64_t>, Total> totals;
        for (const Entry& e : entries)
            if (e.kind == Kind::expense && visibleEntry(who, e))
                totals[{currencyOf(e), e.category}].add(e.amount);
        std::vector<std::tuple<std::int64_t, double, std::int64_t>> order;
        for (const auto& [key, total] : totals)
            if (total.count > 0) order.emplace_back(key.first, -total.sum, key.second);
        std::sort(order.begin(), order.end());
        Lines result;
        for (const auto& [currency, negative, category] : order)
            result.push_back(join({currencyLabel(currency), std::to_string(category),
                                   categoryNames[category], number(-negative)}));
        return result;
    }

    Lines expectedBalances(Who who, const std::string& kind) const {
        std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t, std::size_t>> order;
        for (std::size_t i = 0; i < history.size(); ++i) {
            const HistoryRow& row = history[i];
            const Account& a = account(row.kind, row.account);
            if (row.kind == kind && visible(who, a))
                order.emplace_back(a.currency, a.id, row.date, i);
        }
        std::sort(order.begin(), order.end());
        Lines result;
        for (const auto& [currency, id, date, index] : order)
            result.push_back(
                join({currencyLabel(currency), std::to_string(id), account(kind, id).name,
                      std::to_string(date), number(history[index].amount)}));
        return result;
    }

    // The balance at the end of each booking day in [from, to], worked out from the entries
    // and the balance as it stands; with `from`, first an opening point at `from` holding the
    // balance before that day's bookings, marked 1 where the day ends are marked 0.
    Lines expectedBookedBalances(Who who, const std::string& kind,
                                 std::optional<std::int64_t> from = {},
                                 std::optional<std::int64_t> to = {}) {
        // currency, account, date, 0 for the opening and 1 for a day's end, balance
        std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t, int, double>> order;
        for (const Account& a : accounts) {
            if (a.kind != kind || !visible(who, a)) continue;
            std::map<std::int64_t, double> days;  // booking day -> what it moved
            double moved = 0;
            for (const Entry& e : entries) {
                if (kind != "current" || e.account != a.id || !e.amount) continue;
                if (e.kind != Kind::income && e.kind != Kind::expense) continue;
                double amount = e.kind == Kind::income ? *e.amount : -*e.amount;
                days[e.date / day * day] += amount;
                moved += amount;
            }
            double running = balance(a) - moved;
            bool opened = !from;
            for (const auto& [date, amount] : days) {
                if (!opened && date >= *from) {
                    order.emplace_back(a.currency, a.id, *from, 0, running);
                    opened = true;
                }
                running += amount;
                if ((!from || date >= *from) && (!to || date <= *to))
                    order.emplace_back(a.currency, a.id, date, 1, running);
            }
            if (!opened) order.emplace_back(a.currency, a.id, *from, 0, running);
        }
        std::sort(order.begin(), order.end());
        Lines result;
        for (const auto& [currency, id, date, dayEnd, amount] : order)
            result.push_back(
                join({currencyLabel(currency), std::to_string(id), account(kind, id).name,
                      std::to_string(date), number(amount), dayEnd ? "0" : "1"}));
        return result;
    }

    Lines expectedFunds(Who who, std::int64_t onlyCurrency = 0) {
        std::vector<std::tuple<std::int64_t, double, std::string, std::int64_t>> order;
        for (const Account& a : accounts)
            if (a.kind != "credit" && visible(who, a) &&
                (!onlyCurrency || a.currency == onlyCurrency))
                order.emplace_back(a.currency, -balance(a), a.kind, a.id);
        std::sort(order.begin(), order.end());
        Lines result;
        for (const auto& [currency, negative, kind, id] : order)
            result.push_back(join({kind, std::to_string(id), account(kind, id).name,
                                   currencyLabel(currency), number(-negative)}));
        return result;
    }
};

TEST_F(Reports, FiltersAReportDoesNotTakeAreRefused) {
    struct Case {
        const char* report;
        Filters filters;
        const char* expected;
    };
    const std::string horizon = std::to_string(today + 3 * day);
    const std::vector<Case> cases = {
        {"spending", {{"from", "10"}, {"to", "5"}}, "invalid_input 422"},
        {"spending", {{"from", "10"}, {"to", "10"}}, "ok"},
        {"spending", {{"page", "1"}}, "invalid_input 422"},
        {"spending", {{"page_size", "10"}}, "invalid_input 422"},
        {"expense-categories", {{"lang", "1"}}, "invalid_input 422"},
        {"balances", {{"sort", "1"}}, "invalid_input 422"},
        {"spending", {{"status", "0"}}, "invalid_input 422"},
        {"estimates", {{"status", "0"}}, "invalid_input 422"},
        {"spending", {{"id_currency", "0"}}, "invalid_input 422"},
        {"spending", {{"id_account", "-1"}}, "invalid_input 422"},
        {"spending", {{"id_account", "abc"}}, "invalid_input 422"},
        {"spending", {{"from", "253402300800"}}, "invalid_input 422"},
        {"estimates", {{"to", "-62135596801"}}, "invalid_input 422"},
        {"spending", {{"account_type", "current"}}, "invalid_input 422"},
        {"balances", {{"account_type", "credit"}}, "invalid_input 422"},
        {"balances", {{"account_type", "Savings"}}, "invalid_input 422"},
        {"balances", {{"account_type", ""}}, "invalid_input 422"},
        {"balances", {{"account_type", "savings"}, {"id_currency", "140"}}, "ok"},
        {"fund-distribution", {{"to", "100"}}, "invalid_input 422"},
        {"fund-distribution", {{"id_currency", "42"}}, "ok"},
        {"fund-distribution", {{"id_currency", "0"}}, "invalid_input 422"},
        {"fund-distribution", {{"id_account", "1"}}, "invalid_input 422"},
        {"balance-projection", {{"to", "100"}}, "ok"},
        {"balance-projection", {{"to", horizon}, {"id_currency", "42"}}, "ok"},
        {"balance-projection", {{"to", "253402300800"}}, "invalid_input 422"},
        {"balance-projection", {{"to", "x"}}, "invalid_input 422"},
        {"balance-projection", {{"from", "100"}}, "invalid_input 422"},
        {"balance-projection", {{"status", "0"}}, "invalid_input 422"},
        {"estimates",
         {{"from", "0"}, {"to", "0"}, {"id_account", "2"}, {"id_currency", "42"}},
         "ok"},
        {"other", {}, "not_found 404"},
        {"", {}, "not_found 404"},
        {"spending/", {}, "not_found 404"},
        {"reports/spending", {}, "not_found 404"},
    };
    for (const Case& c : cases) {
        std::string filters;
        for (const auto& [key, value] : c.filters) filters += key + "=" + value + " ";
        EXPECT_EQ(tryRun(c.report, user, c.filters), c.expected) << c.report << " " << filters;
    }
}

// Each user sees the rows of his own accounts, the administrator everybody's; the figures
// are worked out from the fixture's entries.
TEST_F(Reports, LedgerReportsAreScopedToTheOwner) {
    ASSERT_NE(expectedSpending(user), expectedSpending(admin));
    ASSERT_NE(expectedCategories(reader), expectedCategories(admin));
    for (Who who : everyone) {
        EXPECT_EQ(lines(run("spending", who), {"id_currency", "currency", "day", "amount"}),
                  expectedSpending(who))
            << who.name;
        EXPECT_EQ(lines(run("expense-categories", who),
                        {"currency", "id_category", "category", "amount"}),
                  expectedCategories(who))
            << who.name;
        EXPECT_EQ(
            lines(run("balances", who), {"currency", "id_account", "account", "date", "amount"}),
            expectedBalances(who, "current"))
            << who.name;
        EXPECT_EQ(lines(run("balances", who, {{"account_type", "savings"}}),
                        {"currency", "id_account", "account", "date", "amount"}),
                  expectedBalances(who, "savings"))
            << who.name;
        EXPECT_EQ(lines(run("fund-distribution", who),
                        {"account_type", "id_account", "account", "currency", "amount"}),
                  expectedFunds(who))
            << who.name;
    }
    // An account filter narrows, and never widens past the owner's accounts.
    EXPECT_EQ(lines(run("spending", admin, {{"id_account", "2"}}),
                    {"id_currency", "currency", "day", "amount"}),
              expectedSpending(admin, 2));
    EXPECT_EQ(run("spending", user, {{"id_account", "1"}}).size(), 0u);
    EXPECT_EQ(run("balances", user, {{"id_account", "1"}}).size(), 0u);
    EXPECT_EQ(lines(run("fund-distribution", admin, {{"id_currency", std::to_string(usd)}}),
                    {"account_type", "id_account", "account", "currency", "amount"}),
              expectedFunds(admin, usd));
}

// The balance by booking day follows the days the entries name, not when they were typed,
// and ends at the balance as it stands; a period starts from the balance at its start.
TEST_F(Reports, BookedBalancesFollowTheBookingDays) {
    const std::vector<const char*> columns = {"currency", "id_account", "account",
                                              "date",     "amount",     "opening"};
    const std::int64_t middle = day0 + 2 * day;
    for (Who who : everyone) {
        EXPECT_EQ(lines(run("booked-balances", who), columns),
                  expectedBookedBalances(who, "current"))
            << who.name;
        EXPECT_EQ(lines(run("booked-balances", who, {{"from", std::to_string(middle)}}), columns),
                  expectedBookedBalances(who, "current", middle))
            << who.name;
        EXPECT_EQ(lines(run("booked-balances", who,
                            {{"account_type", "savings"}, {"from", std::to_string(middle)}}),
                        columns),
                  expectedBookedBalances(who, "savings", middle))
            << who.name;
    }
    const Filters firstDays = {{"from", std::to_string(day0)}, {"to", std::to_string(day0 + day)}};
    EXPECT_EQ(lines(run("booked-balances", admin, firstDays), columns),
              expectedBookedBalances(admin, "current", day0, day0 + day));
    ASSERT_GT(run("booked-balances", admin, firstDays).size(), 0u);
    // Spelled out: the administrator's account opened the first day at 1000 and ended it at
    // 1250 (+300 -40 -10); both points stand on that day, the opening first.
    const Lines opened = lines(
        run("booked-balances", admin,
            {{"from", std::to_string(day0)}, {"to", std::to_string(day0)}, {"id_account", "1"}}),
        columns);
    EXPECT_EQ(opened, (Lines{"EUR 1 Admin EUR " + std::to_string(day0) + " 1000 1",
                             "EUR 1 Admin EUR " + std::to_string(day0) + " 1250 0"}));
    // A late entry dated on the first day moves every point after it, the last one excepted.
    db().execute(
        "INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,amount,date) "
        "VALUES(1,?,1,'Typed late',5,?)",
        {eur, day0});
    entries.push_back({Kind::expense, 1, 1, 5.0, day0, std::nullopt, eur});
    EXPECT_EQ(lines(run("booked-balances", admin), columns),
              expectedBookedBalances(admin, "current"));
    EXPECT_EQ(run("booked-balances", user, {{"id_account", "1"}}).size(), 0u);
    for (const Filters& wrong : std::vector<Filters>{{{"account_type", "credit"}},
                                                     {{"status", "0"}},
                                                     {{"from", "10"}, {"to", "9"}},
                                                     {{"id_account", "x"}}})
        EXPECT_EQ(tryRun("booked-balances", admin, wrong), "invalid_input 422");
}

TEST_F(Reports, SpendingDatesIncludeBothEnds) {
    Filters firstDays = {{"from", std::to_string(day0 + 3600)}, {"to", std::to_string(day0 + day)}};
    Json::Value rows = run("spending", admin, firstDays);
    // The day of 40 and 10 keeps only the later expense; the next day's starts at its "to".
    EXPECT_EQ(lines(rows, {"currency", "day", "amount"}),
              (Lines{"EUR " + std::to_string(day0) + " 10",
                     "EUR " + std::to_string(day0 + day) + " 12.5"}));
}

// A category whose expenses carry no amount has no row, even though it has expenses.
TEST_F(Reports, CategoryWithoutAmountsHasNoRow) {
    ASSERT_EQ(single(db().query("SELECT count(*) AS n FROM ztl_expenses WHERE id_category=3 AND "
                                "amount IS NULL",
                                {}))["n"]
                  .asInt(),
              1);
    for (const Json::Value& row : run("expense-categories", admin))
        EXPECT_NE(row["id_category"].asInt(), 3);
}

TEST_F(Reports, AReportOfFiveThousandRowsPassesAndOneMoreIsRefused) {
    // One expense a day on 5001 days of 1980 onwards, on the administrator's account.
    const std::int64_t first = 315532800;
    db().begin();
    for (std::int64_t i = 0; i <= 5000; ++i)
        db().execute(
            "INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,amount,date) "
            "VALUES(1,?,1,'Daily',0.25,?)",
            {eur, first + i * day});
    db().commit();
    auto days = [&](std::int64_t count) {
        return Filters{{"id_account", "1"},
                       {"from", std::to_string(first)},
                       {"to", std::to_string(first + (count - 1) * day)}};
    };
    EXPECT_EQ(run("spending", admin, days(5000)).size(), 5000u);
    EXPECT_EQ(tryRun("spending", admin, days(5001)), "narrow_filters 422");
    EXPECT_EQ(run("estimates", admin, days(5000)).size(), 5000u);
    EXPECT_EQ(tryRun("estimates", admin, days(5001)), "narrow_filters 422");
    EXPECT_EQ(tryRun("spending", admin), "narrow_filters 422");
}

// The answer the server sends is written while the statement steps for some reports: it must
// be the very text the JSON writer gives for the report, for every report and role, also where
// stored text has malformed bytes (written as U+FFFD, as every other answer writes them).
TEST_F(Reports, TheTextOfEveryReportIsTheWritersText) {
    db().execute("UPDATE ztl_accounts_current SET name='Giro \xff' WHERE id=1", {});
    db().execute("UPDATE ztl_expenses_categories SET name='Food \xed\xb0\x80' WHERE id=1", {});
    const std::vector<std::pair<std::string, Filters>> cases = {
        {"expense-categories", {}},
        {"spending", {}},
        {"balances", {}},
        {"balances", {{"account_type", "savings"}}},
        {"booked-balances", {}},
        {"estimates", {}},
        {"budget", {{"month", "1700000000"}, {"id_currency", std::to_string(eur)}}},
        {"net-worth", {}},
        {"balance-projection", {}},
        {"fund-distribution", {}},
        {"currencies", {}},
    };
    for (Who who : everyone)
        for (const auto& [name, filters] : cases) {
            SCOPED_TRACE(name);
            const std::string text = ztl::reportText(db(), name, filters, who.role, who.id);
            EXPECT_EQ(json(parseJson(text)), text);
            EXPECT_EQ(json(ztl::report(db(), name, filters, who.role, who.id)), text);
        }
    const std::string text = ztl::reportText(db(), "balances", {}, admin.role, admin.id);
    EXPECT_NE(text.find("Giro \xef\xbf\xbd"), std::string::npos);
    EXPECT_EQ(json(ztl::report(db(), "expense-categories", {}, admin.role, admin.id)).find("\xed"),
              std::string::npos);
}

// The projection: each account's balance today, then the open planned changes of the
// current accounts day by day up to the horizon, each currency's total series first.
class Projection : public Reports {
protected:
    Lines expected(Who who, std::int64_t horizon, std::int64_t onlyCurrency = 0) {
        struct Series {
            std::map<std::int64_t, double> deltas;  // per day after today
            double today = 0;
            double due = 0;  // the open plans of today and the overdue ones
        };
        // Keyed by currency, account type ("" for the total) and account id (0).
        std::map<std::tuple<std::int64_t, std::string, std::int64_t>, Series> series;
        for (const Account& a : accounts) {
            if (a.kind == "credit" || !visible(who, a)) continue;
            if (onlyCurrency && a.currency != onlyCurrency) continue;
            double money = balance(a);
            series[{a.currency, a.kind, a.id}].today = money;
            series[{a.currency, "", 0}].today += money;
        }
        for (const Entry& e : entries) {
            bool income = e.kind == Kind::plannedIncome;
            if (!income && e.kind != Kind::plannedExpense) continue;
            const Account& a = account("current", e.account);
            if (!series.count({a.currency, "current", a.id}) || !e.amount) continue;
            if (income ? e.status != 0 : (e.status && *e.status != 0)) continue;
            if (!income && currencyOf(e) != a.currency) continue;
            double delta = income ? *e.amount : -*e.amount;
            if (e.date < today + day) {
                series[{a.currency, "current", a.id}].due += delta;
                series[{a.currency, "", 0}].due += delta;
                continue;
            }
            if (e.date > horizon) continue;
            series[{a.currency, "current", a.id}].deltas[e.date / day * day] += delta;
            series[{a.currency, "", 0}].deltas[e.date / day * day] += delta;
        }
        Lines result;
        for (const auto& [key, s] : series) {
            const auto& [currency, kind, id] = key;
            std::string head =
                join({kind.empty() ? "null" : kind, id ? std::to_string(id) : "null",
                      id ? account(kind, id).name : "null", currencyLabel(currency)});
            double running = s.today + s.due;
            result.push_back(join({head, std::to_string(today), number(s.due), number(running)}));
            for (const auto& [when, delta] : s.deltas) {
                running += delta;
                result.push_back(
                    join({head, std::to_string(when), number(delta), number(running)}));
            }
        }
        return result;
    }

    Lines got(Who who, const Filters& filters) {
        return lines(
            run("balance-projection", who, filters),
            {"account_type", "id_account", "account", "currency", "day", "delta", "amount"});
    }
};

TEST_F(Projection, RunsFromTodaysBalancesToTheHorizon) {
    const std::int64_t forever = 253402300799;
    for (Who who : everyone) EXPECT_EQ(got(who, {}), expected(who, forever)) << who.name;
    // The user's planned income of tomorrow less his expenses then, his open expense without
    // status the day after; the other currency's, the closed and the amountless plans count
    // nowhere; today's (+50 -11) count on today's row.
    Lines bob = expected(user, forever);
    EXPECT_NE(std::find(bob.begin(), bob.end(),
                        join({"current 2 Bob EUR EUR", std::to_string(today + day), "170",
                              number(balance(account("current", 2)) + 39 + 170)})),
              bob.end());
    // The horizon is inclusive, and a horizon before tomorrow leaves only today's rows.
    const std::string third = std::to_string(today + 3 * day);
    EXPECT_EQ(got(admin, {{"to", third}}), expected(admin, today + 3 * day));
    EXPECT_EQ(got(admin, {{"to", "100"}}), expected(admin, 100));
    EXPECT_EQ(got(admin, {{"to", std::to_string(today)}}), expected(admin, today));
    for (const std::string& line : got(admin, {{"to", "100"}}))
        EXPECT_NE(line.find(" " + std::to_string(today) + " "), std::string::npos) << line;
    EXPECT_EQ(got(user, {{"id_currency", std::to_string(usd)}}), expected(user, forever, usd));
}

// An open plan whose day has passed was never recorded: it still moves the balance, on
// today's row, until it is recorded or cancelled.
TEST_F(Projection, OverduePlansCountAsDueToday) {
    using enum Kind;
    const std::vector<Entry> overdue = {
        {plannedIncome, 2, 0, 40, today - 3 * day, 0, 0},
        {plannedExpense, 2, 0, 300, today - day + 7, 0, 0},
        {plannedExpense, 2, 0, 15, today - 400 * day, std::nullopt, 0},
        {plannedExpense, 2, 0, 1000, today - day, 1, 0},  // recorded
        {plannedIncome, 2, 0, 500, today - day, 2, 0},    // cancelled
        {plannedExpense, 2, 0, 7, today - day, 0, usd},   // not the account's currency
        {plannedExpense, 3, 0, 8, today - 2 * day, 0, 0},
    };
    for (const Entry& e : overdue) {
        bool income = e.kind == plannedIncome;
        Json::Value status = e.status ? Json::Value(*e.status) : Json::Value();
        if (income)
            db().execute(
                "INSERT INTO ztl_income_planned(id_account,name,amount,date,status) "
                "VALUES(?,?,?,?,?)",
                {e.account, "Late", *e.amount, e.date, status});
        else
            db().execute(
                "INSERT INTO ztl_expenses_planned(id_account,id_currency,name,amount,date,status)"
                " VALUES(?,?,?,?,?,?)",
                {e.account, currencyOf(e), "Late", *e.amount, e.date, status});
        entries.push_back(e);
    }
    const std::int64_t forever = 253402300799;
    for (Who who : everyone) EXPECT_EQ(got(who, {}), expected(who, forever)) << who.name;
    EXPECT_EQ(got(admin, {{"to", "100"}}), expected(admin, 100));
    // Bob's account today: his balance, today's plans (+50 -11) and the open overdue ones
    // (+40 -300 -15).
    const Account& bob = account("current", 2);
    const std::string todayRow =
        join({"current 2 Bob EUR EUR", std::to_string(today), "-236", number(balance(bob) - 236)});
    Lines rows = got(user, {{"to", std::to_string(today)}});
    EXPECT_NE(std::find(rows.begin(), rows.end(), todayRow), rows.end());
}

}  // namespace
}  // namespace ztl::reporting
