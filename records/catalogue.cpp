#include <json/value.h>

#include "core/error.h"
#include "records/records.h"

namespace ztl {

// The order is the menu order and the order in which paths are searched. Flags left out are
// false.
// clang-format off
const std::array<Resource, 19> resources = {{
    {.path = "accounts/current", .table = "ztl_accounts_current", .labelKey = "current_accounts",
     .access = Access::owners, .ownerColumn = "id_user", .history = true, .lookups = true, .ownCurrency = true},
    {.path = "accounts/savings", .table = "ztl_accounts_savings", .labelKey = "savings_accounts",
     .access = Access::owners, .ownerColumn = "id_user", .history = true, .lookups = true, .ownCurrency = true},
    {.path = "accounts/credit", .table = "ztl_accounts_credit", .labelKey = "credit_accounts",
     .access = Access::owners, .ownerColumn = "id_user", .lookups = true, .ownCurrency = true},
    {.path = "transfers", .table = "ztl_transfers", .labelKey = "transfers", .access = Access::owners,
     .ownerColumn = "id_account", .dated = true},
    {.path = "income", .table = "ztl_income", .labelKey = "income", .access = Access::owners,
     .ownerColumn = "id_account", .dated = true},
    {.path = "planned-income", .table = "ztl_income_planned", .labelKey = "planned_income",
     .access = Access::owners, .ownerColumn = "id_account", .dated = true},
    {.path = "recurring-income", .table = "ztl_income_recurring", .labelKey = "recurring_income",
     .access = Access::owners, .ownerColumn = "id_account", .dated = true},
    {.path = "expenses", .table = "ztl_expenses", .labelKey = "expenses", .access = Access::owners,
     .ownerColumn = "id_account", .dated = true, .ownCurrency = true},
    {.path = "planned-expenses", .table = "ztl_expenses_planned", .labelKey = "planned_expenses",
     .access = Access::owners, .ownerColumn = "id_account", .dated = true, .ownCurrency = true},
    {.path = "recurring-expenses", .table = "ztl_expenses_recurring",
     .labelKey = "recurring_expenses", .access = Access::owners, .ownerColumn = "id_account", .dated = true},
    {.path = "expense-categories", .table = "ztl_expenses_categories", .labelKey = "categories",
     .access = Access::owners, .ownerColumn = "", .lookups = true},
    {.path = "budgets", .table = "ztl_budgets", .labelKey = "budgets", .access = Access::owners,
     .ownerColumn = "", .dated = true, .ownCurrency = true},
    {.path = "debts", .table = "ztl_debts", .labelKey = "debts", .access = Access::owners,
     .ownerColumn = "id_account", .dated = true},
    {.path = "taxes", .table = "ztl_taxes", .labelKey = "taxes", .access = Access::owners,
     .ownerColumn = "id_account", .dated = true},
    {.path = "banks", .table = "ztl_banks", .labelKey = "banks", .access = Access::owners, .ownerColumn = "",
     .lookups = true},
    {.path = "countries", .table = "ztl_countries", .labelKey = "countries", .access = Access::administrators,
     .ownerColumn = "", .lookups = true},
    {.path = "currencies", .table = "ztl_currencies", .labelKey = "currencies", .access = Access::administrators,
     .ownerColumn = "", .lookups = true},
    {.path = "users", .table = "ztl_users", .labelKey = "users", .access = Access::administrators, .ownerColumn = "",
     .administratorsOnly = true, .lookups = true},
    {.path = "roles", .table = "ztl_user_roles", .labelKey = "roles", .access = Access::none,
     .ownerColumn = "", .administratorsOnly = true, .lookups = true},
}};
// clang-format on

const Resource& resourceFor(std::string_view path) {
    for (const Resource& resource : resources)
        if (resource.path == path) return resource;
    throw Error(errors::notFound);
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
