#include "reports/net_worth.h"

#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "records/records.h"

namespace ztl {
namespace {

// The account kinds a household's worth is held in, each read through its own dataset so
// that the one visibility rule decides which of them the user sees.
constexpr const char* kinds[] = {"current", "savings", "credit"};

// A balance or debt that is not a finite number (text, blob, null, an infinity) is left out.
const std::string finiteAmount = storedAmountIsFinite("e.amount");

// The start of the last day of the month that holds the UTC day `day` (an SQL expression).
std::string monthEnd(const std::string& day) {
    return "CAST(strftime('%s'," + day +
           ",'unixepoch','start of month','+1 month','-1 day') AS INTEGER)";
}

// The start of the UTC day that holds the point in time `date` (an SQL expression), also
// before 1970.
std::string dayOf(const std::string& date) {
    return "(" + date + "-((" + date + "%86400)+86400)%86400)";
}

// The first and the last point of the period.
constexpr const char* firstPoint = "(SELECT MIN(point) FROM points)";
constexpr const char* lastPoint = "(SELECT MAX(point) FROM points)";

// The point a change dated on the day `day` first shows at: its month's point (the first
// point for one made before the period), or null when it is later than the period.
std::string pointOf(const std::string& day) {
    return "CASE WHEN " + day + ">" + lastPoint + " THEN NULL ELSE MAX(" + firstPoint + ",MIN(" +
           monthEnd(day) + "," + lastPoint + ")) END";
}

}  // namespace

Json::Value netWorth(Repository& repository, const Filters& filters, Role role, std::int64_t userId,
                     std::int64_t today) {
    Filters accountFilters;
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> to;
    for (const auto& [key, text] : filters) {
        if (key == "from" || key == "to") {
            std::int64_t value = integer(text);
            checkTime(value);
            (key == "from" ? from : to) = value;
        } else {
            require(key == "id_currency", errors::invalidInput);
            accountFilters.emplace(key, text);
        }
    }
    require(!from || !to || *to >= *from, errors::invalidInput);

    std::string accounts;
    std::vector<Json::Value> params;
    for (const char* kind : kinds) {
        Selection selection =
            selectData(datasetFor(std::string("accounts/") + kind), accountFilters, role, userId);
        if (!accounts.empty()) accounts += " UNION ALL ";
        accounts += std::string("SELECT '") + kind +
                    "' AS kind,e.id AS id_account,e.id_currency,e.amount" + selection.fromClause +
                    selection.whereClause + (selection.whereClause.empty() ? " WHERE " : " AND ") +
                    finiteAmount;
        params.insert(params.end(), selection.params.begin(), selection.params.end());
    }
    // ?N after the selections' own parameters: the period's first and last second (null when
    // left out).
    const std::string first = "?" + std::to_string(params.size() + 1);
    const std::string last = "?" + std::to_string(params.size() + 2);
    const std::string day = "?" + std::to_string(params.size() + 3);
    params.emplace_back(from ? Json::Value(Json::Int64(*from)) : Json::Value());
    params.emplace_back(to ? Json::Value(Json::Int64(*to)) : Json::Value());
    params.emplace_back(Json::Int64(today));

    std::string bookings;
    for (const char* kind : kinds) {
        if (!bookings.empty()) bookings += " UNION ALL ";
        // A balance at the first point is worked back through the later bookings alone.
        bookings +=
            std::string("SELECT '") + kind + "',* FROM (" +
            bookingsOf(kind,
                       std::string("(SELECT id_account FROM accounts WHERE kind='") + kind + "')",
                       std::string(firstPoint) + "+86400") +
            ")";
    }
    const std::string end = "MIN(CAST(strftime('%s',COALESCE(" + last +
                            ",today.day),'unixepoch','start of day') AS INTEGER),today.day)";
    const std::string sql =
        "WITH accounts AS (" + accounts + "), today(day) AS (SELECT " + day +
        "), "
        // The period: from the start of the month "from" lies in to the day "to" lies in,
        // never past today.
        "period(first,last) AS (SELECT CAST(strftime('%s',COALESCE(" +
        first + ",strftime('%s'," + end +
        ",'unixepoch','start of month','-11 months')),'unixepoch','start of month') AS "
        "INTEGER)," +
        end +
        " FROM today), months(start) AS (SELECT first FROM period WHERE first<=last UNION ALL "
        "SELECT CAST(strftime('%s',start,'unixepoch','+1 month') AS INTEGER) FROM months,period "
        "WHERE CAST(strftime('%s',start,'unixepoch','+1 month') AS INTEGER)<=period.last), "
        "points(point) AS (SELECT MIN(" +
        monthEnd("start") +
        ",period.last) FROM months,period), booking(kind,id_account,date,amount) AS (" + bookings +
        "), "
        // What each account's bookings after the first point moved per point; those after the
        // period under null.
        "moves AS (SELECT kind,id_account," +
        pointOf("day") + " AS point,ztl_sum(amount) AS moved FROM (SELECT kind,id_account," +
        dayOf("date") +
        " AS day,amount FROM booking WHERE typeof(date)='integer') GROUP BY kind,id_account,point"
        "), totals AS (SELECT kind,id_account,ztl_sum(moved) AS moved FROM moves "
        "GROUP BY kind,id_account), "
        // A balance at a point is the balance as it stands less what was booked after it: the
        // balance at the first point plus what was booked up to the end of that day.
        "balances AS (SELECT a.kind,a.id_currency,p.point,a.amount-COALESCE(t.moved,0)+"
        "ztl_sum(COALESCE(m.moved,0)) OVER (PARTITION BY a.kind,a.id_account ORDER BY p.point ROWS "
        "UNBOUNDED PRECEDING) AS amount FROM accounts a CROSS JOIN points p LEFT JOIN totals t ON "
        "t.kind=a.kind AND t.id_account=a.id_account LEFT JOIN moves m ON m.kind=a.kind AND "
        "m.id_account=a.id_account AND m.point=p.point), "
        // The open debts of the current accounts by the point they first count at.
        "owed AS (SELECT a.id_currency," +
        pointOf(dayOf("e.date")) +
        " AS point,ztl_sum(e.amount) AS amount FROM ztl_debts e JOIN accounts a ON "
        "a.kind='current' "
        "AND a.id_account=e.id_account WHERE e.status=0 AND typeof(e.date)='integer' AND " +
        finiteAmount +
        " GROUP BY a.id_currency,point HAVING point IS NOT NULL), "
        "sums AS (SELECT id_currency,point,TOTAL(CASE kind WHEN 'current' THEN amount END) AS "
        "current,TOTAL(CASE kind WHEN 'savings' THEN amount END) AS savings,TOTAL(CASE kind "
        "WHEN 'credit' THEN amount END) AS credit FROM balances GROUP BY id_currency,point), "
        "worth AS (SELECT s.*,TOTAL(o.amount) OVER (PARTITION BY s.id_currency ORDER BY s.point "
        "ROWS UNBOUNDED PRECEDING) AS debts FROM sums s LEFT JOIN owed o ON "
        "o.id_currency=s.id_currency AND o.point=s.point) "
        "SELECT c.id AS id_currency,COALESCE(NULLIF(c.iso,''),c.name) AS currency,w.point AS "
        "date,w.current,w.savings,w.credit,w.debts,w.current+w.savings+w.credit-w.debts AS net "
        "FROM worth w JOIN ztl_currencies c ON c.id=w.id_currency ORDER BY c.id,w.point";
    Json::Value answer(Json::objectValue);
    answer["items"] = limitedQuery(repository, sql, params);
    return answer;
}

}  // namespace ztl
