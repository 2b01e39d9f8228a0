#include "reports/report_fixture.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "records/records.h"
#include "reports/reports.h"
#include "storage/storage.h"
#include "storage/testing.h"

namespace ztl::reporting {
namespace {

const char* tableOf(Kind kind) {
    switch (kind) {
        case Kind::income:
            return "ztl_income";
        case Kind::expense:
            return "ztl_expenses";
        case Kind::plannedIncome:
            return "ztl_income_planned";
        case Kind::plannedExpense:
            return "ztl_expenses_planned";
    }
    return "";
}

bool ownCurrency(Kind kind) { return kind == Kind::expense || kind == Kind::plannedExpense; }

Json::Value optional(const std::optional<double>& value) {
    return value ? Json::Value(*value) : Json::Value();
}

}  // namespace

ReportLedger::ReportLedger() {
    db_ = openDatabase(directory_ / "reports.sqlite");
    prepareDatabase(*db_, fixtures::schemaPath());
    Repository& db = *db_;
    const std::vector<Json::Value> none;
    today = static_cast<std::int64_t>(std::time(nullptr)) / day * day;

    for (const char* row : {"'admin',1,1", "'bob',0,2", "'rita',0,3"})
        db.execute(
            std::string("INSERT INTO ztl_users(username,is_admin,id_role,password) VALUES(") + row +
                ",?)",
            {fixtures::storedPassword()});
    db.execute("INSERT INTO ztl_currencies(id,name,iso) VALUES(9001,'Shells','')", none);
    db.execute("INSERT INTO ztl_expenses_categories(name) VALUES('Food'),('Rent'),('Unused')",
               none);

    accounts = {
        {"current", 1, 1, eur, "Admin EUR"},     {"current", 2, 2, eur, "Bob EUR"},
        {"current", 3, 2, usd, "Bob USD"},       {"current", 4, 3, eur, "Rita EUR"},
        {"savings", 1, 1, eur, "Admin savings"}, {"savings", 2, 2, usd, "Bob savings"},
        {"savings", 3, 2, shells, "Bob shells"}, {"credit", 1, 2, eur, "Bob card"},
    };
    const double openings[] = {1000, 500, 300, 100, 50, 70, 5, 0};
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const Account& a = accounts[i];
        std::string extra = a.kind == "credit" ? ",id_current_account" : "";
        std::string value = a.kind == "credit" ? ",2" : "";
        db.execute("INSERT INTO ztl_accounts_" + a.kind + "(id,id_user,id_currency,name,amount" +
                       extra + ") VALUES(?,?,?,?,?" + value + ")",
                   {a.id, a.owner, a.currency, a.name, openings[i]});
    }

    using enum Kind;
    const std::int64_t t = today;
    auto booked = [](Kind kind, std::int64_t account, std::int64_t category,
                     std::optional<double> amount, std::int64_t date) {
        return Entry{kind, account, category, amount, date, std::nullopt, 0};
    };
    auto plan = [](Kind kind, std::int64_t account, std::optional<double> amount, std::int64_t date,
                   std::optional<int> status, std::int64_t currency = 0) {
        return Entry{kind, account, 0, amount, date, status, currency};
    };
    entries = {
        // Past entries on fixed days; two expenses of account 1 share a day.
        booked(income, 1, 0, 300, day0),
        booked(income, 2, 0, 200, day0 + day),
        booked(income, 4, 0, 20, day0 + 2 * day),
        booked(income, 3, 0, 50, day0 + 3 * day),
        booked(expense, 1, 1, 40, day0),
        booked(expense, 1, 1, 10, day0 + 3600),
        booked(expense, 2, 1, 12.5, day0 + day),
        booked(expense, 2, 2, 100, day0 + 2 * day),
        booked(expense, 3, 1, 7, day0 + 2 * day),
        booked(expense, 4, 1, 3, day0 + 3 * day),
        // Its amount is cleared after posting: the category has an expense but no sum.
        booked(expense, 2, 3, std::nullopt, day0 + 4 * day),
        // Around today.
        booked(expense, 2, 1, 6, t + 60),
        booked(income, 2, 0, 25, t + 120),
        booked(expense, 3, 2, 2, t + day),
        plan(plannedIncome, 2, 50, t + 100, 0),
        plan(plannedIncome, 2, 200, t + day, 0),
        plan(plannedIncome, 2, 999, t + 2 * day, 1),
        plan(plannedIncome, 1, 80, t + 3 * day, 0),
        plan(plannedExpense, 2, 11, t + 200, 0),
        plan(plannedExpense, 2, 30, t + day + 5, 0),
        plan(plannedExpense, 2, 20, t + 2 * day, std::nullopt),
        plan(plannedExpense, 2, 5, t + 2 * day, 0, usd),
        plan(plannedExpense, 3, 9, t + 4 * day, 2),
        plan(plannedExpense, 3, 4, t + 5 * day, 0),
        plan(plannedExpense, 2, std::nullopt, t + day, 0),
    };
    for (const Entry& e : entries) {
        std::string table = tableOf(e.kind);
        Json::Value amount = e.amount ? Json::Value(*e.amount) : Json::Value(1.0);
        if (e.kind == Kind::expense || e.kind == Kind::plannedExpense) {
            Json::Value status = e.status ? Json::Value(*e.status) : Json::Value();
            std::int64_t id = db.execute(
                "INSERT INTO " + table + "(id_account,id_currency,id_category,name,amount,date" +
                    (e.kind == Kind::plannedExpense ? ",status" : "") + ") VALUES(?,?,?,?,?,?" +
                    (e.kind == Kind::plannedExpense ? ",?" : "") + ")",
                e.kind == Kind::plannedExpense
                    ? std::vector<Json::Value>{e.account, currencyOf(e), Json::Value(), "Entry",
                                               optional(e.amount), e.date, status}
                    : std::vector<Json::Value>{e.account, currencyOf(e),
                                               e.category ? Json::Value(e.category) : Json::Value(),
                                               "Entry", amount, e.date});
            if (!e.amount && e.kind == Kind::expense)
                db.execute("UPDATE ztl_expenses SET amount=NULL WHERE id=?", {id});
        } else if (e.kind == Kind::income) {
            db.execute("INSERT INTO ztl_income(id_account,name,amount,date) VALUES(?,?,?,?)",
                       {e.account, "Entry", amount, e.date});
        } else {
            db.execute(
                "INSERT INTO ztl_income_planned(id_account,name,amount,date,status) "
                "VALUES(?,?,?,?,?)",
                {e.account, "Entry", optional(e.amount), e.date, e.status.value_or(0)});
        }
    }

    // The posting triggers wrote history rows dated now; the fixture's own are on fixed days.
    db.execute("DELETE FROM ztl_account_history_current", none);
    db.execute("DELETE FROM ztl_account_history_savings", none);
    history = {
        {"current", 1, day0 + day, 1250},    {"current", 1, day0, 1300}, {"current", 2, day0, 700},
        {"current", 3, day0 + 2 * day, 350}, {"current", 4, day0, 120},  {"savings", 1, day0, 50},
        {"savings", 2, day0 + day, 70},      {"savings", 3, day0, 5},    {"current", 2, day0, 690},
    };
    for (const HistoryRow& row : history)
        db.execute("INSERT INTO ztl_account_history_" + row.kind +
                       "(id_account,date,amount) VALUES(?,?,?)",
                   {row.account, row.date, row.amount});
}

ReportLedger::~ReportLedger() = default;

Json::Value ReportLedger::run(const std::string& name, Who who, const Filters& filters,
                              std::optional<std::int64_t> readersToday) {
    Json::Value answer = report(*db_, name, filters, who.role, who.id, readersToday);
    EXPECT_EQ(answer.getMemberNames(), std::vector<std::string>{"items"}) << name;
    return answer["items"];
}

std::string ReportLedger::tryRun(const std::string& name, Who who, const Filters& filters) {
    return outcome([&] { run(name, who, filters); });
}

const Account& ReportLedger::account(const std::string& kind, std::int64_t id) const {
    for (const Account& a : accounts)
        if (a.kind == kind && a.id == id) return a;
    throw std::logic_error("No such fixture account");
}

std::int64_t ReportLedger::currencyOf(const Entry& entry) const {
    if (ownCurrency(entry.kind) && entry.currency != 0) return entry.currency;
    return account("current", entry.account).currency;
}

double ReportLedger::balance(const Account& a) {
    return single(db_->query("SELECT amount FROM ztl_accounts_" + a.kind + " WHERE id=?",
                             {a.id}))["amount"]
        .asDouble();
}

std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.12g", value);
    return text;
}

std::string number(const Json::Value& value) {
    return value.isNull() ? "null" : number(value.asDouble());
}

std::string currencyLabel(std::int64_t currency) {
    if (currency == eur) return "EUR";
    if (currency == usd) return "USD";
    if (currency == shells) return "Shells";
    throw std::logic_error("No such fixture currency");
}

}  // namespace ztl::reporting
