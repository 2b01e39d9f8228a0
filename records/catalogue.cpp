#include <json/value.h>

#include "core/error.h"
#include "records/records.h"

namespace ztl {

// The order is the menu order and the order in which paths are searched.
const std::array<Resource, 16> resources = {{
    {"accounts/current", "ztl_accounts_current", "current_accounts", 1, "id_user"},
    {"accounts/savings", "ztl_accounts_savings", "savings_accounts", 1, "id_user"},
    {"accounts/credit", "ztl_accounts_credit", "credit_accounts", 1, "id_user"},
    {"income", "ztl_income", "income", 1, "id_account"},
    {"planned-income", "ztl_income_planned", "planned_income", 1, "id_account"},
    {"expenses", "ztl_expenses", "expenses", 1, "id_account"},
    {"planned-expenses", "ztl_expenses_planned", "planned_expenses", 1, "id_account"},
    {"recurring-expenses", "ztl_expenses_recurring", "recurring_expenses", 1, "id_account"},
    {"expense-categories", "ztl_expenses_categories", "categories", 1, ""},
    {"debts", "ztl_debts", "debts", 1, "id_account"},
    {"taxes", "ztl_taxes", "taxes", 1, "id_account"},
    {"banks", "ztl_banks", "banks", 1, ""},
    {"countries", "ztl_countries", "countries", 2, ""},
    {"currencies", "ztl_currencies", "currencies", 2, ""},
    {"users", "ztl_users", "users", 2, ""},
    {"roles", "ztl_user_roles", "roles", 0, ""},
}};

const Resource& resourceFor(std::string_view path) {
    for (const Resource& resource : resources)
        if (resource.path == path) return resource;
    throw Error("not_found", 404);
}

Json::Value fields(Repository& repository, const Resource& resource) {
    // The table name comes from the catalogue, never from a request.
    Json::Value columns = repository.query("PRAGMA table_info(" + resource.table + ")", {});
    Json::Value keys = repository.query("PRAGMA foreign_key_list(" + resource.table + ")", {});
    for (Json::Value& column : columns) {
        const std::string name = column["name"].asString();
        if (name == "id" || name == "is_admin") continue;
        for (const Json::Value& key : keys) {
            if (key["from"].asString() != name) continue;
            for (const Resource& target : resources)
                if (target.table == key["table"].asString()) column["resource"] = target.path;
        }
    }
    return columns;
}

}  // namespace ztl
