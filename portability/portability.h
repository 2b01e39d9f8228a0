// The portability layer: the reports over the ledger (and the data export and the expense
// import, which read through the same machinery). This header is the layer's face: what
// the router calls.
//
// Everything here only reads, runs on the caller's repository under the application's
// request mutex and keeps no state between calls. SQL is built from fixed fragments and
// catalogue names; every filter value is a bound parameter. Expected failures are
// ztl::Error with the code and status the router answers with.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/http.h"
#include "storage/repository.h"

namespace ztl {

// The report `name` ("expense-categories", "spending", "estimates", "balances",
// "balance-projection", "fund-distribution") over the rows the user with `role` and
// `userId` may read, as {"items": rows}. `filters` are the request's query parameters.
// An unknown name is "not_found" (404); a filter the report does not take "invalid_input"
// (422); more than 5000 rows "narrow_filters" (422).
Json::Value report(Repository& repository, std::string_view name,
                   const std::map<std::string, std::string>& filters, int role,
                   std::int64_t userId);

// --- expense import ---
// Checks "id_account", "id_category" and "id_currency" of `mapping` (a preview request or a
// stored preview) against the database and gives the mapped currency's ISO code (null when
// it has none). Refusals: "invalid_input", "invalid_reference",
// "posting_currency_mismatch", "opening_balance_required" (all 422).
Json::Value validateMapping(Repository& repository, const Json::Value& mapping, int role,
                            std::int64_t userId);

// True when the mapping's account already holds an expense in the mapping's currency with
// the row's date, amount and name (exact comparison).
bool duplicateExpense(Repository& repository, const Json::Value& mapping, const Json::Value& row);

// The preview of an import request: the mapping and every row, checked, in request order.
// Row problems are reported in the row's "error"; rows without one carry "duplicate".
// Refusals: "expense_target", "import_limit" and those of validateMapping (422).
Json::Value previewExpenses(Repository& repository, const Json::Value& input, int role,
                            std::int64_t userId);

// Inserts the preview rows at the indices `rows` in one immediate transaction, in ascending
// index order, after checking the mapping again. Gives {"imported", "skipped", "failed"}.
// Refusals roll everything back: "invalid_input", "invalid_expense" (422) and
// "preview_needed" (409) when the ledger or the mapping changed since the preview.
Json::Value commitExpenses(Repository& repository, const Json::Value& preview,
                           const Json::Value& rows, int role, std::int64_t userId);
// --- end of expense import ---

// The export of the dataset a request object names: the preview (download false) as JSON
// or the file (CSV, XLSX, ODS, or a QIF/OFX/QFX bank statement for income and expenses),
// over the rows the user with `role` and `userId` may read. Refusals are ztl::Error with
// the codes of the export ("invalid_input", "export_format", "export_transaction_dataset",
// "export_fixed_columns", "narrow_filters", ...); nothing is written.
Response exportData(Repository& repository, const Json::Value& input, bool download, int role,
                    std::int64_t userId);

}  // namespace ztl
