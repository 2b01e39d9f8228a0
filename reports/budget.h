// Inside the reports layer: the budget report ("budget"), which reports.h's report()
// answers. Not part of the layer's face.
#pragma once

#include <json/value.h>

#include <cstdint>

#include "records/limited_rows.h"

namespace ztl {

// The filters are "month" (any second of the month) and "id_currency", both required and
// nothing else ("invalid_input", 422, otherwise). Answers {"items", "from", "to",
// "id_currency"}: "from" and "to" the month's first and last second; one item per expense
// category, by name, {id_category, category, id_budget, budget, budget_date, spent}, the
// budget null where none applies, spent 0 where nothing was spent; last, where expenses
// without a category spent money, an item with a null category.
Json::Value budgetReport(Repository& repository, const Filters& filters, Role role,
                         std::int64_t userId);

}  // namespace ztl
