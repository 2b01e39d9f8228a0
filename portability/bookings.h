// Inside the portability layer: the bookings that move an account's balance, as the reports
// that work a balance back from where it stands read them (booked-balances, net-worth).
#pragma once

#include <string>
#include <string_view>

namespace ztl {

// The bookings of the accounts of `kind` ("current", "savings" or "credit"; std::logic_error
// for any other) whose ids the SQL subquery `accounts` selects, as rows (id_account, date,
// amount), the amount signed as it moved the balance: income adds to and expenses take from a
// current account; a transfer takes from its source and adds to its target (direction 'out'
// leaves id_account, 'in' reaches it). These are the rows the balance is posted from; an
// entry without a number for an amount was never posted and is left out. With `since` (an SQL
// expression), only the bookings dated from then on, which the (account, date) indexes find
// without reading the others.
std::string bookingsOf(std::string_view kind, const std::string& accounts,
                       const std::string& since = "");

}  // namespace ztl
