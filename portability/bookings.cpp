#include "portability/bookings.h"

#include <stdexcept>

namespace ztl {

std::string bookingsOf(std::string_view kind, const std::string& accounts,
                       const std::string& since) {
    const std::string posted =
        (since.empty() ? "" : " AND date>=" + since) + " AND typeof(amount) IN ('integer','real')";
    const std::string in = " IN " + accounts;
    // The far end of a transfer gains what leaves id_account ('out') and gives what reaches
    // it ('in').
    const auto farEnd = [&](const char* column) {
        return std::string("SELECT ") + column +
               ",date,CASE direction WHEN 'out' THEN amount ELSE -amount END FROM ztl_transfers "
               "WHERE " +
               column + in + posted;
    };
    if (kind == "savings") return farEnd("id_to_savings");
    if (kind == "credit") return farEnd("id_to_credit");
    if (kind != "current") throw std::logic_error("Not an account kind");
    return "SELECT id_account,date,amount FROM ztl_income WHERE id_account" + in + posted +
           " UNION ALL SELECT id_account,date,-amount FROM ztl_expenses WHERE id_account" + in +
           posted +
           " UNION ALL SELECT id_account,date,CASE direction WHEN 'out' THEN -amount ELSE amount "
           "END FROM ztl_transfers WHERE id_account" +
           in + posted + " UNION ALL " + farEnd("id_to_current");
}

}  // namespace ztl
