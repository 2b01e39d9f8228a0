#include "app/today.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "core/error.h"

namespace ztl {
namespace {

// 2027-02-01 00:00 UTC, worked out by hand: 57 years of 365 days from 1970, 14 leap days
// (1972 … 2024) and the 31 days of January: (57 * 365 + 14 + 31) * 86400.
constexpr std::int64_t february = (57 * 365 + 14 + 31) * 86400LL;
constexpr std::int64_t day = 86400;

TEST(ReadersTodayTest, IsTheDayThePageNamesWithinADayOfUtc) {
    struct Case {
        const char* what;
        std::int64_t now;
        const char* named;
        std::optional<std::int64_t> today;  // nullopt: refused as invalid input
    };
    const Case cases[] = {
        {"a script names no day: the UTC one", february + 1800, "", february},
        {"Berlin at 00:30 on 1 February, 23:30 UTC the day before", february - 1800, "2027-02-01",
         february},
        {"New York at 19:30 on 31 January, 00:30 UTC on the 1st", february + 1800, "2027-01-31",
         february - day},
        {"the same day as UTC", february + 43200, "2027-02-01", february},
        {"Kiritimati, fourteen hours ahead", february + 11 * 3600, "2027-02-02", february + day},
        {"a clock days off: the server's day", february + 1800, "2027-02-03", february},
        {"a clock days behind: the server's day", february + 1800, "2027-01-29", february},
        {"a leap day", (58 * 365 + 14 + 31 + 28) * 86400LL + 60, "2028-02-29",
         (58 * 365 + 14 + 31 + 28) * 86400LL},
        {"not a day", february, "tomorrow", std::nullopt},
        {"a day without its zeros", february, "2027-2-1", std::nullopt},
        {"the 29th of February in a common year", february, "2027-02-29", std::nullopt},
        {"a month 13", february, "2027-13-01", std::nullopt},
        {"a day 0", february, "2027-02-00", std::nullopt},
        {"signs inside", february, "2027-+2-01", std::nullopt},
        {"more after the day", february, "2027-02-01T00:00", std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.today) {
            EXPECT_EQ(app::readersToday(c.named, c.now), *c.today) << c.what;
            continue;
        }
        try {
            app::readersToday(c.named, c.now);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), "invalid_input") << c.what;
        }
    }
}

}  // namespace
}  // namespace ztl
