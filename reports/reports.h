// The reports layer: the figures the report pages draw over the ledger (the spending by
// category, the balances, the estimates, the budget, the net worth, the balance projection
// and the distribution of funds) and the dashboard's overview. This header is the layer's
// face: what the application calls; budget.h, estimates.h and net_worth.h are its rooms,
// reached only through report().
//
// Ownership: everything runs on the caller's repository and keeps no state between calls;
// the answers (JSON values, text) belong to the caller. The rows come through the records
// layer's selection (records/selection.h) under its row ceiling (records/limited_rows.h),
// and who sees which rows is records/visibility.h's rule.
//
// Threads: one at a time, the holder of the application's request mutex. Everything here
// reads; nothing writes. SQL is built from fixed fragments and catalogue names; every filter
// value is a bound parameter. Expected failures are ztl::Error with the code and status the
// router answers with.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/role.h"
#include "storage/repository.h"

namespace ztl {

// The report `name` ("expense-categories", "spending", "estimates", "balances",
// "booked-balances", "budget", "net-worth", "balance-projection", "fund-distribution", and
// "currencies": the currencies the others can show him) over the rows the user with `role` and
// `userId` may read, as {"items": rows}. `filters` are the request's query parameters. An unknown
// name is "not_found" (404); a filter the report does not take "invalid_input" (422); more than
// 5000 rows "narrow_filters" (422). `today` is the start (UTC seconds) of the reader's
// calendar day, which the estimates, the projection and the net worth count up to; left out,
// the UTC day now.
// A report of the API ("/api/v1/reports/<name>") and the filters it takes, in the order the
// pages show them. report() refuses every other filter with "invalid_input" before it reads.
struct ReportKind {
    std::string_view name;
    std::vector<std::string_view> filters;
};

// Every report report() answers.
extern const std::vector<ReportKind> reportKinds;

// The report `name`; null when there is none of that name.
const ReportKind* reportKind(std::string_view name);

// A report page of the workspace: its path, the locale key of its title and the report whose
// figures it draws (whose filters it offers), in menu order.
struct ReportPage {
    std::string_view path;
    std::string_view titleKey;
    std::string_view report;
};
extern const std::vector<ReportPage> reportPages;

Json::Value report(Repository& repository, std::string_view name,
                   const std::map<std::string, std::string>& filters, Role role,
                   std::int64_t userId, std::optional<std::int64_t> today = std::nullopt);
// The same answer as JSON text, the bytes json(report(...)) gives; reports of many rows are
// written while their statement steps, without a value per row.
std::string reportText(Repository& repository, std::string_view name,
                       const std::map<std::string, std::string>& filters, Role role,
                       std::int64_t userId, std::optional<std::int64_t> today = std::nullopt);

// The dashboard's figures over the accounts the user with `role` and `userId` sees:
// "current_accounts", "savings_accounts", "credit_accounts" and "debts", each the sums per
// currency as [{"id", "currency" (ISO code), "name", "amount"}] ordered by ISO code, and
// "recent_expenses", the eight latest expenses [{"id", "name", "amount", "date", "currency"}].
Json::Value dashboardOverview(Repository& repository, Role role, std::int64_t userId);

}  // namespace ztl
