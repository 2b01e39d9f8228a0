#include "reports/estimates.h"

#include <string>
#include <vector>

namespace ztl {

std::string estimates(Repository& repository, const Filters& filters, Role role,
                      std::int64_t userId, std::int64_t today) {
    // The boundary is the start of the reader's tomorrow: an entry dated today has happened, a
    // planned entry dated today is neither actual nor still to come.
    const Json::Value tomorrow = Json::Int64(today + 86400);
    std::string entries;
    std::vector<Json::Value> params;
    for (std::string_view name : {"income", "expenses", "planned-income", "planned-expenses"}) {
        bool planned = name.starts_with("planned-");
        bool income = name.ends_with("income");
        Dataset dataset = datasetFor(name);
        Selection selection = selectData(dataset, filters, role, userId);
        if (!entries.empty()) entries += " UNION ALL ";
        entries +=
            "SELECT " + dataset.currencyColumn + " AS id_currency,e.date," +
            (planned ? "'planned'" : "'actual'") + " AS basis," +
            (income ? "e.amount AS income,0 AS expenses" : "0 AS income,e.amount AS expenses") +
            selection.fromClause + selection.whereClause +
            (selection.whereClause.empty() ? " WHERE " : " AND ") +
            "e.amount IS NOT NULL AND e.date" + (planned ? ">=" : "<") + "?";
        if (planned) entries += " AND (e.status=0 OR e.status IS NULL)";
        params.insert(params.end(), selection.params.begin(), selection.params.end());
        params.push_back(tomorrow);
    }
    return "{\"items\":" +
           limitedRowsText(
               repository,
               "WITH entries AS (" + entries +
                   ") SELECT c.id AS id_currency,COALESCE(NULLIF(c.iso,''),c.name) AS currency,"
                   "CAST(strftime('%s',e.date,'unixepoch','start of day') AS INTEGER) AS "
                   "day,e.basis,"
                   "ztl_sum(e.income) AS income,ztl_sum(e.expenses) AS expenses,"
                   "ztl_sum(e.income)-ztl_sum(e.expenses) AS net FROM entries e JOIN "
                   "ztl_currencies c ON "
                   "c.id=e.id_currency GROUP BY c.id,day,e.basis HAVING day IS NOT NULL ORDER BY "
                   "c.id,day",
               params) +
           "}";
}

}  // namespace ztl
