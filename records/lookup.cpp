#include <json/value.h>

#include <set>
#include <string>
#include <vector>

#include "core/error.h"
#include "records/records.h"

namespace ztl {
namespace {

constexpr std::int64_t lookupPageSize = 100;

// The record types whose rows forms offer as choices for a reference column.
const std::set<std::string, std::less<>>& allowed() {
    static const std::set<std::string, std::less<>> paths = {
        "accounts/current", "accounts/savings",   "accounts/credit", "banks", "countries",
        "currencies",       "expense-categories", "users",           "roles"};
    return paths;
}

}  // namespace

std::string labelFor(std::string_view table, std::string_view alias) {
    const std::string p = std::string(alias) + ".";
    if (table == "ztl_users")
        return "COALESCE(NULLIF(trim(" + p + "displayname),''),NULLIF(trim(" + p +
               "username),''),'User #'||" + p + "id)";
    if (table == "ztl_countries" || table == "ztl_currencies")
        return "COALESCE(NULLIF(" + p + "name,'')," + p + "iso,'#'||" + p + "id)||CASE WHEN " + p +
               "iso IS NULL OR " + p + "name IS NULL THEN '' ELSE ' ('||" + p + "iso||')' END";
    return p + "name";
}

Json::Value lookup(Repository& repository, std::string_view name, int role, std::int64_t userId,
                   std::int64_t page) {
    const Resource& resource = resourceFor(name);
    if (allowed().find(name) == allowed().end()) throw Error("not_found", 404);
    // A form names its user as owner, so everybody may look up users, though an ordinary
    // user finds only himself (below); any other type he does not reach is refused.
    if (!reachable(resource, role) && resource.table != "ztl_users") throw Error("forbidden", 403);
    // The router checks the page; checking again keeps the offset from overflowing.
    if (page < 1 || page > lastPage) throw Error("invalid_input", 422);

    std::vector<std::string> conditions;
    std::vector<Json::Value> params;
    if (role != 1) {
        // An ordinary user may choose only himself and his own accounts.
        if (name == "users") {
            conditions.push_back("e.id=?");
            params.emplace_back(static_cast<Json::Int64>(userId));
        }
        if (resource.ownerColumn == "id_user") {
            conditions.push_back("e.id_user=?");
            params.emplace_back(static_cast<Json::Int64>(userId));
        }
    }
    params.emplace_back(static_cast<Json::Int64>(lookupPageSize));
    params.emplace_back(static_cast<Json::Int64>(page * lookupPageSize - lookupPageSize));
    return repository.query("SELECT e.id," + labelFor(resource.table, "e") + " AS label FROM " +
                                resource.table + " e" + where(conditions) +
                                " ORDER BY label COLLATE NOCASE,e.id LIMIT ? OFFSET ?",
                            params);
}

}  // namespace ztl
