// Inside the reports layer: the net worth report, reached through report().
#pragma once

#include <json/value.h>

#include <cstdint>

#include "records/limited_rows.h"

namespace ztl {

// What the household owns per currency at the end of each month of the period: the balances
// of the visible current, savings and credit accounts, worked back from the balances as they
// stand through the bookings after that day, less the open debts (status 0) on the visible
// current accounts dated on or before it. Each month's point is the start of its last day in
// the period (today's, for the current month; `today` is the start of the reader's day); months
// after today have none. Rows: id_currency, currency, date, current, savings, credit, debts, net,
// per currency in date order. Takes "from" and "to" (either may be left out: the period then ends
// today and starts eleven months before the month it ends in) and "id_currency"; anything else,
// "to" before "from" or a value out of range is "invalid_input" (422).
Json::Value netWorth(Repository& repository, const Filters& filters, Role role, std::int64_t userId,
                     std::int64_t today);

}  // namespace ztl
