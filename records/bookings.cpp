// The bookings that move an account's balance: the one description of them, read by the
// register and by the reports that work a balance back from where it stands.
#include <stdexcept>
#include <string>

#include "records/records.h"

namespace ztl {

std::string bookingsOf(std::string_view kind, const std::string& accounts, const std::string& since,
                       bool detail) {
    const std::string posted =
        (since.empty() ? "" : " AND date>=" + since) + " AND typeof(amount) IN ('integer','real')";
    const std::string in = " IN " + accounts;
    // What names a row beyond its account, day and amount, when asked for.
    const auto named = [&](const char* what) {
        return detail ? std::string(",'") + what + "' AS kind,id,name" : std::string();
    };
    // The far end of a transfer gains what leaves id_account ('out') and gives what reaches
    // it ('in').
    const auto farEnd = [&](const char* column) {
        return std::string("SELECT ") + column + " AS id_account" + named("transfer") +
               ",date,CASE direction WHEN 'out' THEN amount ELSE -amount END AS amount FROM "
               "ztl_transfers WHERE " +
               column + in + posted;
    };
    if (kind == "savings") return farEnd("id_to_savings");
    if (kind == "credit") return farEnd("id_to_credit");
    if (kind != "current") throw std::logic_error("Not an account kind");
    return "SELECT id_account" + named("income") + ",date,amount FROM ztl_income WHERE id_account" +
           in + posted + " UNION ALL SELECT id_account" + named("expense") +
           ",date,-amount FROM ztl_expenses WHERE id_account" + in + posted +
           " UNION ALL SELECT id_account" + named("transfer") +
           ",date,CASE direction WHEN 'out' THEN -amount ELSE amount END FROM ztl_transfers WHERE "
           "id_account" +
           in + posted + " UNION ALL " + farEnd("id_to_current");
}

}  // namespace ztl
