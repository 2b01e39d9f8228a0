// The reports: three over the ledger's entries and histories (one grouped statement each),
// the balances by booking day (worked back from the balances through the bookings), two
// over the account balances as they stand, the currencies a report can show, the estimates
// (estimates.cpp) and the net worth by month (net_worth.cpp).
// All aggregation happens in SQL; each report is one statement under the row ceiling.
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/text.h"
#include "records/records.h"
#include "reports/budget.h"
#include "reports/estimates.h"
#include "reports/net_worth.h"
#include "reports/reports.h"

namespace ztl {

// The filters go by what each report reads: a period ("from", "to") over dated rows, the kind
// of account ("account_type") where the report reads either, an account and a currency.
// The account snapshots stand as they are today: the projection looks ahead to "to", the
// distribution takes no day at all.
const std::vector<ReportKind> reportKinds = {
    {"expense-categories", {"from", "to", "id_account", "id_currency"}},
    {"spending", {"from", "to", "id_account", "id_currency"}},
    {"estimates", {"from", "to", "id_account", "id_currency"}},
    {"balances", {"from", "to", "account_type", "id_account", "id_currency"}},
    {"booked-balances", {"from", "to", "account_type", "id_account", "id_currency"}},
    {"budget", {"month", "id_currency"}},
    {"net-worth", {"from", "to", "id_currency"}},
    {"balance-projection", {"to", "id_currency"}},
    {"fund-distribution", {"id_currency"}},
    {"currencies", {}},
};

const std::vector<ReportPage> reportPages = {
    {"/reports/expense-categories", "expense_breakdown", "expense-categories"},
    {"/reports/comparison", "period_comparison", "expense-categories"},
    {"/reports/spending", "spending_timeline", "spending"},
    {"/reports/estimates", "estimates", "estimates"},
    {"/reports/balances", "balance_timeline", "booked-balances"},
    {"/reports/net-worth", "net_worth", "net-worth"},
    {"/reports/balance-projection", "balance_projection", "balance-projection"},
    {"/reports/fund-distribution", "fund_distribution", "fund-distribution"},
};

const ReportKind* reportKind(std::string_view name) {
    for (const ReportKind& kind : reportKinds)
        if (kind.name == name) return &kind;
    return nullptr;
}

namespace {

// A report over one dataset of entries: its select columns, an extra join and the tail.
struct LedgerReport {
    std::string_view name;
    const char* columns;
    const char* join;
    const char* tail;
};

const LedgerReport ledgerReports[] = {
    {"expense-categories",
     "category.id AS id_category,category.name AS category,ztl_sum(e.amount) AS amount",
     " JOIN ztl_expenses_categories category ON category.id=e.id_category",
     " GROUP BY c.id,category.id HAVING COUNT(e.amount)>0 ORDER BY c.id,amount DESC,category.id"},
    {"spending",
     "CAST(strftime('%s',e.date,'unixepoch','start of day') AS INTEGER) AS day,"
     "ztl_sum(e.amount) AS amount",
     "", " GROUP BY c.id,day HAVING day IS NOT NULL AND COUNT(e.amount)>0 ORDER BY c.id,day"},
    {"balances", "e.id,e.date,e.amount,a.id AS id_account,a.name AS account", "",
     " ORDER BY c.id,a.id,e.date,e.id"},
};

// A balance that is not a finite number (text, blob, null, an infinity) is left out.
const std::string finiteAmount = storedAmountIsFinite("e.amount");

// The projection after "WITH accounts AS (...)": each visible account's balance today (the
// first parameter: the start of the reader's day), then per current account and day up to
// the horizon (the second parameter) its open planned
// income less its open planned expenses in the account's currency, a total series per
// currency, and the running sum of each series. An open plan whose day has come (today's or
// an overdue one) is still to be recorded: it counts on today's row, whatever the horizon,
// until it is recorded or cancelled.
const std::string projection =
    ",\n"
    "            today(day) AS (SELECT ?),\n"
    "            plans AS (\n"
    "                SELECT a.id_account,a.id_currency,e.date,e.amount AS delta\n"
    "                FROM accounts a JOIN ztl_income_planned e ON e.id_account=a.id_account\n"
    "                WHERE a.account_type='current' AND e.status=0\n"
    "                UNION ALL\n"
    "                SELECT a.id_account,a.id_currency,e.date,-e.amount\n"
    "                FROM accounts a JOIN ztl_expenses_planned e ON e.id_account=a.id_account\n"
    "                WHERE a.account_type='current' AND a.id_currency=e.id_currency AND "
    "(e.status=0 OR e.status IS NULL)\n"
    "                AND typeof(e.amount) IN ('integer','real')\n"
    "            ),\n"
    "            changes AS (\n"
    "                SELECT account_type,id_account,id_currency,day,amount AS movement,0 AS "
    "delta FROM accounts CROSS JOIN today\n"
    "                UNION ALL\n"
    "                SELECT 'current',id_account,id_currency,\n"
    "                MAX(today.day,CAST(strftime('%s',date,'unixepoch','start of day') AS "
    "INTEGER)) AS planned,\n"
    "                ztl_sum(delta),ztl_sum(delta)\n"
    "                FROM plans CROSS JOIN today\n"
    "                WHERE typeof(date)='integer' AND date BETWEEN " +
    std::to_string(earliestTime) +
    " AND "
    "MAX(?,today.day+86399)\n"
    "                AND " +
    storedAmountIsFinite("delta") +
    "\n"
    "                GROUP BY id_account,id_currency,planned\n"
    "            ),\n"
    "            days AS (\n"
    "                SELECT account_type,id_account,id_currency,day,ztl_sum(movement) AS movement,"
    "ztl_sum(delta) AS delta\n"
    "                FROM changes GROUP BY account_type,id_account,id_currency,day\n"
    "            ),\n"
    "            series AS (\n"
    "                SELECT * FROM days\n"
    "                UNION ALL\n"
    "                SELECT NULL,NULL,id_currency,day,ztl_sum(movement),ztl_sum(delta) FROM days "
    "GROUP BY id_currency,day\n"
    "            )\n"
    "            SELECT s.account_type,s.id_account,a.account,s.id_currency,"
    "COALESCE(NULLIF(c.iso,''),c.name) AS currency,\n"
    "            s.day,s.delta,ztl_sum(s.movement) OVER (\n"
    "                PARTITION BY s.id_currency,s.account_type,s.id_account ORDER BY s.day\n"
    "            ) AS amount\n"
    "            FROM series s JOIN ztl_currencies c ON c.id=s.id_currency\n"
    "            LEFT JOIN accounts a ON a.account_type=s.account_type AND "
    "a.id_account=s.id_account\n"
    "            ORDER BY s.id_currency,s.account_type,s.id_account,s.day";

// A report's answer: reports of many rows are written as JSON text while their statement
// steps, the others are built as a value first.
struct Answer {
    std::optional<std::string> text;
    Json::Value value;
};

// {"items": rows} of the statement, under the row ceiling, written as the rows come, byte for
// byte what {"items": limitedQuery(...)} would write.
Answer itemsText(Repository& repository, const std::string& sql,
                 const std::vector<Json::Value>& params) {
    return {"{\"items\":" + limitedRowsText(repository, sql, params) + "}", {}};
}

Answer ledgerReport(Repository& repository, const LedgerReport& report, const Filters& filters,
                    Role role, std::int64_t userId) {
    Filters remaining = filters;
    std::string dataset = "expenses";
    if (report.name == "balances") {
        std::string kind = "current";
        if (auto type = remaining.find("account_type"); type != remaining.end()) {
            kind = type->second;
            remaining.erase(type);
        }
        require(kind == "current" || kind == "savings", errors::invalidInput);
        dataset = "history/" + kind;
    }
    Dataset source = datasetFor(dataset);
    Selection selection = selectData(source, remaining, role, userId);
    return itemsText(
        repository,
        std::string("SELECT c.id AS id_currency,COALESCE(NULLIF(c.iso,''),c.name) AS currency,") +
            report.columns + selection.fromClause + " JOIN ztl_currencies c ON c.id=" +
            source.currencyColumn + report.join + selection.whereClause + report.tail,
        selection.params);
}

// The current and savings accounts as they stand; credit accounts are not part of them.
Answer snapshotReport(Repository& repository, std::string_view name, const Filters& filters,
                      Role role, std::int64_t userId, std::int64_t today) {
    // What remains of the filters reportKinds lets through is the currency.
    bool projected = name == "balance-projection";
    Filters remaining = filters;
    std::optional<std::int64_t> horizon;
    if (auto to = remaining.find("to"); to != remaining.end()) {
        horizon = integer(to->second);
        remaining.erase(to);
    }

    std::string accounts;
    std::vector<Json::Value> params;
    for (const char* kind : {"current", "savings"}) {
        Selection selection =
            selectData(datasetFor(std::string("accounts/") + kind), remaining, role, userId);
        if (!accounts.empty()) accounts += " UNION ALL ";
        accounts += std::string("SELECT '") + kind +
                    "' AS account_type,e.id AS id_account,e.name AS account,e.id_currency,"
                    "e.amount" +
                    selection.fromClause + selection.whereClause +
                    (selection.whereClause.empty() ? " WHERE " : " AND ") + finiteAmount;
        params.insert(params.end(), selection.params.begin(), selection.params.end());
    }
    std::string sql = "WITH accounts AS (" + accounts + ")";
    if (projected) {
        if (horizon) checkTime(*horizon);
        sql += projection;
        params.emplace_back(static_cast<Json::Int64>(today));
        params.emplace_back(static_cast<Json::Int64>(horizon.value_or(latestTime)));
    } else {
        sql +=
            " SELECT a.*,COALESCE(NULLIF(c.iso,''),c.name) AS currency FROM accounts a JOIN "
            "ztl_currencies c ON c.id=a.id_currency ORDER BY c.id,a.amount DESC,a.account_type,"
            "a.id_account";
    }
    return itemsText(repository, sql, params);
}

// The balances of the visible current or savings accounts by booking day: per account and
// day with bookings in the period, the balance at the end of that day, worked back from the
// balance as it stands. With "from", each account also starts with its balance at the start
// of the period, before that day's bookings (the row marked "opening" 1; every other row has
// 0), so the line begins where the money was, not at the first booking. Unlike
// "balances", which follows the change history (the moment each change was typed), this
// shows what a bank statement shows, however late the entries were recorded.
Answer bookedBalances(Repository& repository, const Filters& filters, Role role,
                      std::int64_t userId) {
    Filters accountFilters;
    std::string kind = "current";
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> to;
    for (const auto& [key, text] : filters) {
        if (key == "account_type") {
            kind = text;
        } else if (key == "from" || key == "to") {
            std::int64_t value = integer(text);
            checkTime(value);
            (key == "from" ? from : to) = value;
        } else {
            accountFilters.emplace(key, text);  // "id_account", "id_currency"
        }
    }
    require(kind == "current" || kind == "savings", errors::invalidInput);
    require(!from || !to || *to >= *from, errors::invalidInput);

    Selection selection = selectData(datasetFor("accounts/" + kind), accountFilters, role, userId);
    std::vector<Json::Value> params = selection.params;
    const std::string accounts =
        "SELECT e.id AS id_account,e.name AS account,e.id_currency,e.amount" +
        selection.fromClause + selection.whereClause +
        (selection.whereClause.empty() ? " WHERE " : " AND ") + finiteAmount;
    // ?N after the selection's own parameters: the period's first and last second (null when
    // open).
    const std::string first = "?" + std::to_string(params.size() + 1);
    const std::string last = "?" + std::to_string(params.size() + 2);
    params.emplace_back(from ? Json::Value(Json::Int64(*from)) : Json::Value());
    params.emplace_back(to ? Json::Value(Json::Int64(*to)) : Json::Value());
    const std::string sql =
        "WITH accounts AS (" + accounts + "), booking(id_account,date,amount) AS (" +
        bookingsOf(kind, "(SELECT id_account FROM accounts)") +
        "), days AS (SELECT id_account,CAST(strftime('%s',date,'unixepoch','start of day') AS "
        "INTEGER) AS day,ztl_sum(amount) AS moved FROM booking WHERE typeof(date)='integer' GROUP "
        "BY "
        "id_account,day HAVING day IS NOT NULL), running AS (SELECT id_account,day,ztl_sum(moved) "
        "OVER (PARTITION BY id_account ORDER BY day ROWS UNBOUNDED PRECEDING) AS "
        "upto,ztl_sum(moved) "
        "OVER (PARTITION BY id_account) AS moved FROM days), points AS (SELECT a.id_account,"
        "r.day AS date,a.amount-r.moved+r.upto AS amount,0 AS opening FROM accounts a JOIN "
        "running r ON r.id_account=a.id_account WHERE (" +
        first + " IS NULL OR r.day>=" + first + ") AND (" + last + " IS NULL OR r.day<=" + last +
        ") UNION ALL SELECT a.id_account," + first +
        ",a.amount-COALESCE((SELECT ztl_sum(moved) FROM days d WHERE d.id_account=a.id_account AND "
        "d.day>=" +
        first + "),0),1 FROM accounts a WHERE " + first +
        " IS NOT NULL) SELECT c.id AS id_currency,COALESCE(NULLIF(c.iso,''),c.name) AS currency,"
        "p.date,p.amount,a.id_account,a.account,p.opening FROM points p JOIN accounts a ON "
        "a.id_account=p.id_account JOIN ztl_currencies c ON c.id=a.id_currency ORDER BY c.id,"
        "a.id_account,p.date,p.opening DESC";
    return itemsText(repository, sql, params);
}

// The currencies the user's reports can show: those of the accounts he sees and of the
// entries on them that carry a currency of their own (the expenses, actual and planned, which
// may be in another currency than their account). What a currency filter offers, instead of
// every currency of the world.
Answer reportCurrencies(Repository& repository, const Filters& filters, Role role,
                        std::int64_t userId) {
    require(filters.empty(), errors::invalidInput);
    std::string held;
    std::vector<Json::Value> params;
    for (const Resource& resource : resources) {
        // Rows of nobody's (the budgets) are no money of his.
        if (!resource.ownCurrency || resource.ownerColumn.empty()) continue;
        const Dataset dataset = datasetFor(resource.path);
        Selection selection = selectData(dataset, {}, role, userId);
        if (!held.empty()) held += " UNION ";
        held += "SELECT " + dataset.currencyColumn + selection.fromClause + selection.whereClause;
        params.insert(params.end(), selection.params.begin(), selection.params.end());
    }
    return itemsText(repository,
                     "SELECT c.id AS id_currency,COALESCE(NULLIF(c.iso,''),c.name) AS "
                     "currency,c.iso,c.name FROM ztl_currencies c WHERE c.id IN (" +
                         held + ") ORDER BY c.id",
                     params);
}

// Refuses a filter the report does not take, before anything is read; an unknown report is
// "not_found" whatever its filters.
void checkFilters(std::string_view name, const Filters& filters) {
    const ReportKind* kind = reportKind(name);
    if (kind == nullptr) throw Error(errors::notFound);
    for (const auto& entry : filters) {
        bool taken = false;
        for (std::string_view filter : kind->filters) taken = taken || filter == entry.first;
        require(taken, errors::invalidInput);
    }
}

Answer answerOf(Repository& repository, std::string_view name, const Filters& filters, Role role,
                std::int64_t userId, std::optional<std::int64_t> today) {
    checkFilters(name, filters);
    if (!today) {
        const auto now = static_cast<std::int64_t>(std::time(nullptr));
        today = now - now % 86400;
    }
    if (name == "estimates") return {estimates(repository, filters, role, userId, *today), {}};
    if (name == "booked-balances") return bookedBalances(repository, filters, role, userId);
    if (name == "budget") return {{}, budgetReport(repository, filters, role, userId)};
    if (name == "net-worth") return {{}, netWorth(repository, filters, role, userId, *today)};
    if (name == "currencies") return reportCurrencies(repository, filters, role, userId);
    if (name == "balance-projection" || name == "fund-distribution")
        return snapshotReport(repository, name, filters, role, userId, *today);
    for (const LedgerReport& ledger : ledgerReports)
        if (name == ledger.name) return ledgerReport(repository, ledger, filters, role, userId);
    throw Error(errors::notFound);
}

}  // namespace

Json::Value report(Repository& repository, std::string_view name,
                   const std::map<std::string, std::string>& filters, Role role,
                   std::int64_t userId, std::optional<std::int64_t> today) {
    Answer answer = answerOf(repository, name, filters, role, userId, today);
    return answer.text ? parseJson(*answer.text) : std::move(answer.value);
}

std::string reportText(Repository& repository, std::string_view name,
                       const std::map<std::string, std::string>& filters, Role role,
                       std::int64_t userId, std::optional<std::int64_t> today) {
    Answer answer = answerOf(repository, name, filters, role, userId, today);
    return answer.text ? std::move(*answer.text) : json(answer.value);
}

}  // namespace ztl
