/*
 * Keeps the fixed table of record types and turns a path into its entry, or into a 404 error when
 * no entry has it. The field description works the other way round: it follows a table's foreign
 * keys and looks the referenced tables up in the same table of types, to name the path behind each
 * reference.
 */
#include <json/value.h>

#include "core/error.h"
#include "records/records.h"

namespace ztl {

// The order is the menu order and the order in which paths are searched.
const std::array<Resource, 16> resources = {{
    {"accounts/current", "ztl_accounts_current", "current_accounts", 1, "id_user", false},
    {"accounts/savings", "ztl_accounts_savings", "savings_accounts", 1, "id_user", false},
    {"accounts/credit", "ztl_accounts_credit", "credit_accounts", 1, "id_user", false},
    {"income", "ztl_income", "income", 1, "id_account", false},
    {"planned-income", "ztl_income_planned", "planned_income", 1, "id_account", false},
    {"expenses", "ztl_expenses", "expenses", 1, "id_account", false},
    {"planned-expenses", "ztl_expenses_planned", "planned_expenses", 1, "id_account", false},
    {"recurring-expenses", "ztl_expenses_recurring", "recurring_expenses", 1, "id_account", false},
    {"expense-categories", "ztl_expenses_categories", "categories", 1, "", false},
    {"debts", "ztl_debts", "debts", 1, "id_account", false},
    {"taxes", "ztl_taxes", "taxes", 1, "id_account", false},
    {"banks", "ztl_banks", "banks", 1, "", false},
    {"countries", "ztl_countries", "countries", 2, "", false},
    {"currencies", "ztl_currencies", "currencies", 2, "", false},
    {"users", "ztl_users", "users", 2, "", true},
    {"roles", "ztl_user_roles", "roles", 0, "", true},
}};

// The reference points into the static array, so it stays valid after the call and its address
// identifies the entry.
const Resource& resourceFor(std::string_view path) {
    for (const Resource& resource : resources)
        if (resource.path == path) return resource;
    throw Error("not_found", 404);
}

Json::Value fields(Repository& repository, const Resource& resource) {
    Json::Value columns = repository.tableColumns(resource.table);
    const Json::Value keys = repository.foreignKeys(resource.table);
    for (Json::Value& column : columns) {
        const std::string name = column["name"].asString();
        // These two columns stay in the result but get no resource, even where a foreign key names
        // them.
        if (name == "id" || name == "is_admin") continue;
        for (const Json::Value& key : keys) {
            if (key["from"].asString() != name) continue;
            // A key to ztl_expenses_categories gives its column the resource "expense-categories";
            // a key to a table outside the catalogue leaves the column without one.
            for (const Resource& target : resources)
                if (target.table == key["table"].asString()) column["resource"] = target.path;
        }
    }
    return columns;
}

}  // namespace ztl
