#include <json/value.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "records/records.h"
#include "records/selection.h"
#include "records/visibility.h"

namespace ztl {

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

Json::Value lookup(Repository& repository, std::string_view name, Role role, std::int64_t userId,
                   std::int64_t page) {
    const Resource& resource = resourceFor(name);
    if (!resource.lookups) throw Error(errors::notFound);
    // A form names its user as owner, so everybody may look up users, though an ordinary
    // user finds only himself (below); any other type he does not reach is refused.
    if (!reachable(resource, role) && resource.table != "ztl_users") throw Error(errors::forbidden);
    // The router checks the page; checking again keeps the offset from overflowing.
    if (page < 1 || page > lastPage) throw Error(errors::invalidInput);

    std::vector<std::string> conditions;
    std::vector<Json::Value> params;
    // An account says too whether the user may book on it, so that a form offers it for a
    // booking or shows it as one only to read.
    std::string bookable;
    // An ordinary user may choose only himself, and only the accounts he sees.
    if (!role.administrator() && name == "users") {
        conditions.push_back("e.id=?");
        params.emplace_back(static_cast<Json::Int64>(userId));
    }
    if (resource.ownerColumn == "id_user") {
        const AccountCondition writable = writableAccounts(role, userId, resource.table, "e");
        bookable = "," + (writable.everything() ? std::string("1") : writable.sql) + " AS bookable";
        params.insert(params.end(), writable.params.begin(), writable.params.end());
        AccountCondition accounts = visibleRows(role, userId, resource.table, "e", "");
        conditions.push_back(accounts.sql);
        params.insert(params.end(), accounts.params.begin(), accounts.params.end());
    }
    params.emplace_back(static_cast<Json::Int64>(lookupPageSize));
    params.emplace_back(static_cast<Json::Int64>(page * lookupPageSize - lookupPageSize));
    Json::Value rows =
        repository.query("SELECT e.id," + labelFor(resource.table, "e") + " AS label" + bookable +
                             " FROM " + resource.table + " e" + where(conditions) +
                             " ORDER BY label COLLATE " + nameCollation + ",e.id LIMIT ? OFFSET ?",
                         params);
    for (Json::Value& row : rows)
        if (row.isMember("bookable")) row["bookable"] = row["bookable"].asInt64() != 0;
    return rows;
}

}  // namespace ztl
