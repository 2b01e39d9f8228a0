// An account's register: every booking of one current or savings account in the order of
// its booking day, with the balance after it, as the bank's statement shows it. It is read
// from the same rows the balance is posted from (income, expenses, transfers), so it also
// tells how the balance developed when entries were typed in weeks after the day they name;
// the balance history tells when each change was recorded.
#include <json/value.h>

#include <string>

#include "core/error.h"
#include "records/records.h"

namespace ztl {

namespace {

constexpr std::int64_t registerPageSize = 50;

}  // namespace

Json::Value accountRegister(Repository& repository, const Resource& resource, Role role,
                            std::int64_t userId, std::int64_t id, std::int64_t page) {
    if (!resource.history) throw Error(errors::notFound);
    if (page < 1 || page > lastPage) throw Error(errors::invalidInput);
    const Json::Value account = browse(repository, resource, Request(), role, userId, id);
    // The account is ?1.
    const std::string bookings = bookingsOf(
        resource.table == "ztl_accounts_savings" ? "savings" : "current", "(?1)", "", true);
    // Each booking's balance is the account's balance less what the later bookings moved.
    const std::string rows =
        "WITH booking AS (" + bookings +
        "), ordered AS (SELECT kind,id,date,name,amount,ztl_sum(amount) OVER (ORDER BY "
        "date,kind,id "
        "ROWS UNBOUNDED PRECEDING) AS running,ztl_sum(amount) OVER () AS moved FROM booking) "
        "SELECT kind,id,date,name,amount,CASE WHEN ?2 IS NULL THEN NULL ELSE ?2-moved+running "
        "END AS balance FROM ordered ORDER BY date DESC,kind DESC,id DESC LIMIT ?3 OFFSET ?4";
    Json::Value answer(Json::objectValue);
    answer["items"] =
        repository.query(rows, {account["id"], account["amount"], Json::Int64(registerPageSize),
                                Json::Int64((page - 1) * registerPageSize)});
    answer["total"] = single(repository.query("SELECT count(*) AS count FROM (" + bookings + ")",
                                              {account["id"]}))["count"];
    answer["page"] = Json::Int64(page);
    answer["page_size"] = Json::Int64(registerPageSize);
    answer["balance"] = account["amount"];
    answer["id_currency"] = account["id_currency"];
    return answer;
}

}  // namespace ztl
