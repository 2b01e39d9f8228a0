/*
 * Answers reads of one resource, either a page of rows or a single record, with SQL put together
 * from the resource's description. The owner condition comes first and holds for both kinds of
 * read, so filters can only narrow what a user may see. Values from the request are bound as
 * parameters, while a sort column enters the SQL text and must therefore match a known column
 * name. A listing is counted with the same conditions that select its rows, then returned with its
 * paging, fields and write permission.
 */
#include <json/value.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "records/records.h"

namespace ztl {
namespace {

// Pages of at most 100 rows, at most lastPage pages deep.
constexpr std::int64_t defaultPageSize = 50;
constexpr std::int64_t largestPageSize = 100;

bool hasColumn(const Json::Value& columns, const std::string& name) {
    for (const Json::Value& column : columns)
        if (column["name"].asString() == name) return true;
    return false;
}

// What a row shows: never the password hash or the admin flag of users, and the currency
// code of the record's own currency or of its current account's.
std::string selectList(const Resource& resource) {
    if (resource.table == "ztl_users") return "id,username,firstname,lastname,displayname,id_role";
    // The two expense tables are named because their rows hold a currency of their own; they must
    // be caught before the id_account branch, which takes the currency from the account.
    if (resource.ownerColumn == "id_user" || resource.table == "ztl_expenses" ||
        resource.table == "ztl_expenses_planned")
        return "*,(SELECT COALESCE(iso,name) FROM ztl_currencies WHERE id=ztl_entry.id_currency) "
               "AS currency";
    if (resource.ownerColumn == "id_account")
        return "*,(SELECT COALESCE(iso,name) FROM ztl_currencies WHERE id=(SELECT a.id_currency "
               "FROM ztl_accounts_current a WHERE a.id=ztl_entry.id_account)) AS account_currency";
    return "*";
}

// The rows a user other than an administrator may see. The user id is a number the caller
// has from the session, so writing it into the SQL text is safe.
std::string ownerCondition(const Resource& resource, int role, std::int64_t userId) {
    if (role == 1) return "";
    if (resource.ownerColumn == "id_user") return "id_user=" + std::to_string(userId);
    if (resource.ownerColumn == "id_account")
        return "id_account IN (SELECT id FROM ztl_accounts_current WHERE id_user=" +
               std::to_string(userId) + ")";
    // A resource with neither owner column is shared, so its rows are open to every role.
    return "";
}

// Access 0 is writable by nobody, 1 by roles 1 and 2, and other values by role 1 alone. The result
// is only reported to the client here; it blocks nothing.
bool writable(const Resource& resource, int role) {
    return (role == 1 && resource.access != 0) || (role == 2 && resource.access == 1);
}

// "sort" names a column, with a leading "-" for descending order.
std::string orderFor(const Resource& resource, const Request& request, const Json::Value& columns) {
    auto sort = request.query.find("sort");
    if (sort == request.query.end())
        return resource.table == "ztl_income" || resource.table == "ztl_income_planned"
                   ? "date DESC"
                   : "id";
    std::string column = sort->second;
    bool descending = !column.empty() && column.front() == '-';
    if (descending) column.erase(0, 1);
    // One "-" is removed at most, so "--amount" leaves "-amount", which is no column. A column
    // name cannot be a bound parameter, hence the exact match. Hidden columns are refused too,
    // since the order of the rows would tell about their values.
    if (column == "password" || column == "is_admin" || !hasColumn(columns, column))
        throw Error("invalid_input", 422);
    return column + (descending ? " DESC" : " ASC");
}

}  // namespace

Json::Value browse(Repository& repository, const Resource& resource, const Request& request,
                   int role, std::int64_t userId, std::int64_t id) {
    std::vector<std::string> conditions{ownerCondition(resource, role, userId)};
    std::vector<Json::Value> params;
    Json::Value columns = fields(repository, resource);
    std::string order = "id";
    std::int64_t pageSize = defaultPageSize;
    std::int64_t page = 1;

    // A single read looks at no query parameter and keeps the defaults, which give LIMIT 50 OFFSET
    // 0 for its one row.
    if (id != 0) {
        conditions.push_back("id=?");
        params.emplace_back(static_cast<Json::Int64>(id));
    } else {
        struct Filter {
            const char* parameter;
            const char* column;
            const char* condition;
        };
        static constexpr Filter filters[] = {
            {"from", "date", "date>=?"},
            {"id_account", "id_account", "id_account=?"},
            {"status", "status", "status=?"},
            {"to", "date", "date<=?"},
        };
        for (const Filter& filter : filters) {
            auto found = request.query.find(filter.parameter);
            if (found == request.query.end()) continue;
            // A filter on a column the resource lacks is an error, whereas a parameter not in the
            // table above is ignored.
            if (!hasColumn(columns, filter.column)) throw Error("invalid_input", 422);
            std::int64_t value = integer(found->second);
            if (std::string_view(filter.column) == "date") checkTime(value);
            if (std::string_view(filter.parameter) == "id_account" && value < 1)
                throw Error("invalid_input", 422);
            // Condition and value are added together, because the placeholders are filled by
            // position.
            conditions.push_back(filter.condition);
            params.emplace_back(static_cast<Json::Int64>(value));
        }
        order = orderFor(resource, request, columns);
        page = queryInt(request, "page", 1);
        pageSize = queryInt(request, "page_size", defaultPageSize);
        // Checked before the offset is computed, so that pageSize * (page - 1) cannot overflow.
        if (page < 1 || page > lastPage || pageSize < 1 || pageSize > largestPageSize)
            throw Error("invalid_input", 422);
    }

    const std::string from = " FROM " + resource.table + " AS ztl_entry";
    const std::string clause = where(conditions);
    // The count must run before the two paging values join params, as its SQL has no placeholders
    // for them.
    Json::Value total;
    if (id == 0)
        total =
            single(repository.query("SELECT count(*) AS count" + from + clause, params))["count"];
    params.emplace_back(static_cast<Json::Int64>(pageSize));
    params.emplace_back(static_cast<Json::Int64>(pageSize * (page - 1)));
    // The trailing id settles ties, so rows with equal sort values keep one order and do not
    // repeat or vanish between pages. Page 3 of size 2 reads LIMIT 2 OFFSET 4.
    Json::Value rows = repository.query("SELECT " + selectList(resource) + from + clause +
                                            " ORDER BY " + order + ",id LIMIT ? OFFSET ?",
                                        params);
    if (id != 0) return single(rows);

    Json::Value answer(Json::objectValue);
    answer["items"] = std::move(rows);
    answer["page"] = static_cast<Json::Int64>(page);
    answer["page_size"] = static_cast<Json::Int64>(pageSize);
    answer["total"] = std::move(total);
    answer["fields"] = std::move(columns);
    answer["writable"] = writable(resource, role);
    return answer;
}

}  // namespace ztl
