// The register of an account: its bookings by booking day, newest first, each with the
// balance after it, which ends at the account's balance whatever order they were typed in.
#include <gtest/gtest.h>

#include <string>

#include "records/ledger_fixture.h"
#include "records/records.h"

namespace ztl::ledger {
namespace {

class Register : public Ledger {
protected:
    // "kind name amount balance" per item, joined by "; ".
    std::string lines(const Json::Value& page) {
        std::string text;
        for (const Json::Value& item : page["items"]) {
            if (!text.empty()) text += "; ";
            text += item["kind"].asString() + " " + item["name"].asString() + " " +
                    std::to_string(item["amount"].asDouble()).substr(0, 7) + " " +
                    (item["balance"].isNull() ? std::string("null")
                                              : std::to_string(item["balance"].asDouble()));
        }
        return text;
    }
    Json::Value registerOf(const char* type, Who who, std::int64_t id, std::int64_t page = 1) {
        return accountRegister(db(), resourceFor(type), who.role, who.id, id, page);
    }
};

TEST_F(Register, BookingsInTheirDaysOrderEndAtTheBalance) {
    // Typed in late: an expense dated before everything else of the account.
    write("POST", "expenses", user, 0,
          R"({"id_account":2,"id_currency":42,"name":"Early","amount":7.5,"date":1700000000})");
    write("POST", "transfers", user, 0,
          R"({"id_account":2,"id_to_current":5,"direction":"out","name":"Move","amount":100,)"
          R"("date":1704500000})");
    const Json::Value page = registerOf("accounts/current", user, 2);
    EXPECT_EQ(lines(page),
              "transfer Move -100.00 530.000000; income Bonus 50.0000 630.000000; "
              "expense Rent -100.00 580.000000; income Wage 200.000 680.000000; "
              "expense Lunch -12.500 480.000000; expense Early -7.5000 492.500000");
    EXPECT_EQ(page["total"].asInt(), 6);
    EXPECT_EQ(page["balance"], balance(userAccount));
    // The other end of the transfer books it the other way.
    EXPECT_EQ(lines(registerOf("accounts/current", user, 5)).substr(0, 33),
              "transfer Move 100.000 270.000000;");
}

TEST_F(Register, OnlyAccountsWithABalanceHistoryAndTheirViewers) {
    EXPECT_EQ(outcome([&] { registerOf("accounts/current", reader, 2); }), "not_found 404");
    EXPECT_EQ(outcome([&] { registerOf("accounts/credit", user, 1); }), "not_found 404");
    EXPECT_EQ(outcome([&] { registerOf("expenses", user, 2); }), "not_found 404");
    EXPECT_EQ(outcome([&] { registerOf("accounts/current", user, 2, 0); }), "invalid_input 422");
    EXPECT_TRUE(registerOf("accounts/current", user, 2, 2)["items"].empty());
    // An account without bookings has an empty register.
    EXPECT_EQ(lines(registerOf("accounts/savings", user, 2)), "");
    EXPECT_EQ(registerOf("accounts/current", admin, 2)["total"].asInt(), 4);
}

}  // namespace
}  // namespace ztl::ledger
