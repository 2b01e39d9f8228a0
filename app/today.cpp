#include "app/today.h"

#include "core/error.h"

namespace ztl::app {
namespace {

constexpr std::int64_t daySeconds = 86400;

// Days since 1970-01-01 of a day of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

void check(bool ok) {
    if (!ok) throw Error(errors::invalidInput);
}

bool leap(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned number(std::string_view digits) {
    unsigned value = 0;
    for (char c : digits) {
        check(c >= '0' && c <= '9');
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

}  // namespace

std::int64_t readersToday(std::string_view named, std::int64_t now) {
    const std::int64_t utcToday = now - ((now % daySeconds) + daySeconds) % daySeconds;
    if (named.empty()) return utcToday;
    check(named.size() == 10 && named[4] == '-' && named[7] == '-');
    const unsigned year = number(named.substr(0, 4));
    const unsigned month = number(named.substr(5, 2));
    const unsigned day = number(named.substr(8, 2));
    static constexpr unsigned monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    check(year >= 1 && month >= 1 && month <= 12 && day >= 1 &&
          day <= monthDays[month - 1] + (month == 2 && leap(year) ? 1u : 0u));
    const std::int64_t start = daysFromCivil(year, month, day) * daySeconds;
    return start >= utcToday - daySeconds && start <= utcToday + daySeconds ? start : utcToday;
}

}  // namespace ztl::app
