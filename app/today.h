// Inside the application layer: what "today" is for the person behind a request. Stored days
// are the UTC midnights of the days people name, so today must be the day of the reader's own
// calendar, not the UTC one: at 00:30 on 1 February in Berlin it is still 31 January in UTC,
// and an expense she books for today would count as tomorrow's. The page names its day in the
// "X-Zentally-Today" header ("2027-02-01"); a request without it (a script) has the UTC day.
#pragma once

#include <cstdint>
#include <string_view>

namespace ztl::app {

// The header through which a page names its calendar day.
inline constexpr const char* todayHeader = "X-Zentally-Today";

// The start, in UTC seconds, of today for the reader: the day `named` ("YYYY-MM-DD", empty for
// none) when it lies within a day of the UTC day at `now` (every time zone does), else the UTC
// day of `now`, because a day further off comes from a clock that is wrong, and the server's
// is the better guess. A value that is no such day is "invalid_input".
std::int64_t readersToday(std::string_view named, std::int64_t now);

}  // namespace ztl::app
