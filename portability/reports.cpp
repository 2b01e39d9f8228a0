// The six reports: three over the ledger's entries and histories (one grouped statement
// each), two over the account balances as they stand, and the estimates (estimates.cpp).
// All aggregation happens in SQL; each report is one statement under the row ceiling.
#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "portability/estimates.h"
#include "portability/portability.h"
#include "records/records.h"

namespace ztl {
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
     "category.id AS id_category,category.name AS category,SUM(e.amount) AS amount",
     " JOIN ztl_expenses_categories category ON category.id=e.id_category",
     " GROUP BY c.id,category.id HAVING COUNT(e.amount)>0 ORDER BY c.id,amount DESC,category.id"},
    {"spending",
     "CAST(strftime('%s',e.date,'unixepoch','start of day') AS INTEGER) AS day,"
     "SUM(e.amount) AS amount",
     "", " GROUP BY c.id,day HAVING day IS NOT NULL AND COUNT(e.amount)>0 ORDER BY c.id,day"},
    {"balances", "e.id,e.date,e.amount,a.id AS id_account,a.name AS account", "",
     " ORDER BY c.id,a.id,e.date,e.id"},
};

// A balance that is not a finite number (text, blob, null, an infinity) is left out.
constexpr const char* finiteAmount =
    "typeof(e.amount) IN ('integer','real') AND abs(e.amount)<=1.7976931348623157e308";

// The projection after "WITH accounts AS (...)": each visible account's balance today, then
// per current account and day up to the horizon (the one parameter) its open planned
// income less its open planned expenses in the account's currency, a total series per
// currency, and the running sum of each series. An open plan whose day has come (today's or
// an overdue one) is still to be recorded: it counts on today's row, whatever the horizon,
// until it is recorded or cancelled.
constexpr const char* projection =
    ",\n"
    "            today(day) AS (SELECT CAST(strftime('%s','now','start of day') AS INTEGER)),\n"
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
    "                SUM(delta),SUM(delta)\n"
    "                FROM plans CROSS JOIN today\n"
    "                WHERE typeof(date)='integer' AND date BETWEEN -62135596800 AND "
    "MAX(?,today.day+86399)\n"
    "                AND typeof(delta) IN ('integer','real') AND "
    "abs(delta)<=1.7976931348623157e308\n"
    "                GROUP BY id_account,id_currency,planned\n"
    "            ),\n"
    "            days AS (\n"
    "                SELECT account_type,id_account,id_currency,day,SUM(movement) AS movement,"
    "SUM(delta) AS delta\n"
    "                FROM changes GROUP BY account_type,id_account,id_currency,day\n"
    "            ),\n"
    "            series AS (\n"
    "                SELECT * FROM days\n"
    "                UNION ALL\n"
    "                SELECT NULL,NULL,id_currency,day,SUM(movement),SUM(delta) FROM days "
    "GROUP BY id_currency,day\n"
    "            )\n"
    "            SELECT s.account_type,s.id_account,a.account,s.id_currency,"
    "COALESCE(NULLIF(c.iso,''),c.name) AS currency,\n"
    "            s.day,s.delta,SUM(s.movement) OVER (\n"
    "                PARTITION BY s.id_currency,s.account_type,s.id_account ORDER BY s.day\n"
    "            ) AS amount\n"
    "            FROM series s JOIN ztl_currencies c ON c.id=s.id_currency\n"
    "            LEFT JOIN accounts a ON a.account_type=s.account_type AND "
    "a.id_account=s.id_account\n"
    "            ORDER BY s.id_currency,s.account_type,s.id_account,s.day";

// The last accepted point in time: 9999-12-31 23:59:59 UTC, the horizon when none is given.
constexpr std::int64_t latestTime = 253402300799;

Json::Value items(Json::Value rows) {
    Json::Value answer(Json::objectValue);
    answer["items"] = std::move(rows);
    return answer;
}

Json::Value ledgerReport(Repository& repository, const LedgerReport& report, const Filters& filters,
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
    return items(limitedQuery(
        repository,
        std::string("SELECT c.id AS id_currency,COALESCE(NULLIF(c.iso,''),c.name) AS currency,") +
            report.columns + selection.fromClause + " JOIN ztl_currencies c ON c.id=" +
            source.currencyColumn + report.join + selection.whereClause + report.tail,
        selection.params));
}

// The current and savings accounts as they stand; credit accounts are not part of them.
Json::Value snapshotReport(Repository& repository, std::string_view name, const Filters& filters,
                           Role role, std::int64_t userId) {
    bool projected = name == "balance-projection";
    Filters remaining = filters;
    std::optional<std::int64_t> horizon;
    if (auto to = remaining.find("to"); to != remaining.end()) {
        require(projected, errors::invalidInput);
        horizon = integer(to->second);
        remaining.erase(to);
    }
    require(remaining.empty() || (remaining.size() == 1 && remaining.count("id_currency")),
            errors::invalidInput);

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
        params.emplace_back(static_cast<Json::Int64>(horizon.value_or(latestTime)));
    } else {
        sql +=
            " SELECT a.*,COALESCE(NULLIF(c.iso,''),c.name) AS currency FROM accounts a JOIN "
            "ztl_currencies c ON c.id=a.id_currency ORDER BY c.id,a.amount DESC,a.account_type,"
            "a.id_account";
    }
    return items(limitedQuery(repository, sql, params));
}

}  // namespace

Json::Value report(Repository& repository, std::string_view name,
                   const std::map<std::string, std::string>& filters, Role role,
                   std::int64_t userId) {
    if (name == "estimates") return estimates(repository, filters, role, userId);
    if (name == "balance-projection" || name == "fund-distribution")
        return snapshotReport(repository, name, filters, role, userId);
    for (const LedgerReport& ledger : ledgerReports)
        if (name == ledger.name) return ledgerReport(repository, ledger, filters, role, userId);
    throw Error(errors::notFound);
}

}  // namespace ztl
