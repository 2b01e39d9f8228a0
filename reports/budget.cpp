// The budget of a month: per expense category, the budget that applies in that month and
// what the expenses the user sees spent on the category in it, in one currency. A budget row
// applies from the month that holds its date until a later row of the same category and
// currency; one whose amount is NULL ends the budget. Months are calendar months in UTC, as
// the report periods are.
#include <string>

#include "core/text.h"
#include "records/records.h"
#include "reports/budget.h"

namespace ztl {

Json::Value budgetReport(Repository& repository, const Filters& filters, Role role,
                         std::int64_t userId) {
    auto month = filters.find("month");
    auto currency = filters.find("id_currency");
    require(month != filters.end() && currency != filters.end() && filters.size() == 2,
            errors::invalidInput);
    const std::int64_t instant = integer(month->second);
    checkTime(instant);
    const std::int64_t currencyId = integer(currency->second);
    require(currencyId > 0, errors::invalidInput);

    const Json::Value bounds = single(repository.query(
        "SELECT CAST(strftime('%s',?1,'unixepoch','start of month') AS INTEGER) AS first,"
        "CAST(strftime('%s',?1,'unixepoch','start of month','+1 month') AS INTEGER)-1 AS last",
        {Json::Int64(instant)}));
    const std::int64_t first = bounds["first"].asInt64();
    // The last month of the year 9999 ends beyond what strftime gives back.
    const std::int64_t last = bounds["last"].isNull() ? latestTime : bounds["last"].asInt64();

    Selection spending = selectData(datasetFor("expenses"),
                                    {{"from", std::to_string(first)},
                                     {"to", std::to_string(last)},
                                     {"id_currency", std::to_string(currencyId)}},
                                    role, userId);
    std::vector<Json::Value> params = spending.params;
    const std::string budgetParams = "?" + std::to_string(params.size() + 1);
    const std::string lastParam = "?" + std::to_string(params.size() + 2);
    params.emplace_back(Json::Int64(currencyId));
    params.emplace_back(Json::Int64(last));
    const std::string sql =
        "WITH spent AS (SELECT e.id_category,ztl_sum(e.amount) AS spent" + spending.fromClause +
        spending.whereClause + (spending.whereClause.empty() ? " WHERE " : " AND ") +
        "typeof(e.amount) IN ('integer','real') GROUP BY e.id_category), applying AS ("
        "SELECT id,id_category,amount,date,ROW_NUMBER() OVER (PARTITION BY id_category ORDER BY "
        "date DESC,id DESC) AS newest FROM ztl_budgets WHERE id_currency=" +
        budgetParams + " AND date<=" + lastParam +
        "), budget AS (SELECT * FROM applying WHERE newest=1) SELECT * FROM ("
        "SELECT c.id AS id_category,c.name AS category,b.id AS id_budget,b.amount AS budget,"
        "b.date AS budget_date,COALESCE(s.spent,0) AS spent FROM ztl_expenses_categories c "
        "LEFT JOIN budget b ON b.id_category=c.id LEFT JOIN spent s ON s.id_category=c.id "
        "UNION ALL SELECT NULL,NULL,NULL,NULL,NULL,spent FROM spent WHERE id_category IS NULL) "
        "ORDER BY id_category IS NULL,category COLLATE " +
        std::string(nameCollation) + ",id_category";
    Json::Value answer(Json::objectValue);
    answer["items"] = limitedQuery(repository, sql, params);
    answer["from"] = Json::Int64(first);
    answer["to"] = Json::Int64(last);
    answer["id_currency"] = Json::Int64(currencyId);
    return answer;
}

}  // namespace ztl
