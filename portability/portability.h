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

// The export of the dataset a request object names: the preview (download false) as JSON
// or the file (CSV, XLSX, ODS, or a QIF/OFX/QFX bank statement for income and expenses),
// over the rows the user with `role` and `userId` may read. Refusals are ztl::Error with
// the codes of the export ("invalid_input", "export_format", "export_transaction_dataset",
// "export_fixed_columns", "narrow_filters", ...); nothing is written.
Response exportData(Repository& repository, const Json::Value& input, bool download, int role,
                    std::int64_t userId);

}  // namespace ztl
