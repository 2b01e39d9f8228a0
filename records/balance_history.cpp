#include "records/balance_history.h"

#include <string>
#include <vector>

#include "core/error.h"

namespace ztl {

Json::Value balanceHistoryPage(Repository& repository, const Resource& resource, std::int64_t id,
                               const Json::Value& idCurrency, std::optional<std::int64_t> from,
                               std::optional<std::int64_t> to, std::int64_t page) {
    Json::Value currency =
        single(repository.query("SELECT iso,name FROM ztl_currencies WHERE id=?", {idCurrency}));
    std::vector<Json::Value> params = {Json::Int64(id)};
    std::vector<std::string> conditions = {"id_account=?"};
    for (const auto& [bound, condition] : {std::pair{from, "date>=?"}, std::pair{to, "date<=?"}}) {
        if (!bound) continue;
        checkTime(*bound);
        params.push_back(Json::Int64(*bound));
        conditions.push_back(condition);
    }
    const std::string table = resource.path == "accounts/current" ? "ztl_account_history_current"
                                                                  : "ztl_account_history_savings";
    if (page < 1 || page > lastPage) throw Error(errors::invalidInput);
    const std::string clause = where(conditions);
    Json::Value total =
        single(repository.query("SELECT count(*) AS count FROM " + table + clause, params));
    params.push_back(Json::Int64(historyPageSize));
    params.push_back(Json::Int64((page - 1) * historyPageSize));
    Json::Value answer;
    answer["total"] = total["count"];
    answer["items"] = repository.query("SELECT id,id_account,date,amount FROM " + table + clause +
                                           " ORDER BY date DESC,id DESC LIMIT ? OFFSET ?",
                                       params);
    answer["page"] = Json::Int64(page);
    answer["page_size"] = Json::Int64(historyPageSize);
    answer["currency"] = currency;
    return answer;
}

}  // namespace ztl
