#include "exchange/statement_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "core/error.h"
#include "core/json.h"
#include "records/records.h"

namespace ztl {
namespace {

constexpr std::int64_t year2000 = 946684800;  // 2000-01-01 00:00:00 UTC
// The Gregorian calendar repeats itself, weekdays included, every 400 years.
constexpr std::int64_t fourCenturies = 12622780800;

constexpr std::size_t numberBuffer = 400;  // the longest double in fixed notation has 309 digits
constexpr std::size_t dateBuffer = 32;     // 31 characters and the terminating NUL

[[noreturn]] void refuse() { throw Error(errors::invalidInput); }

}  // namespace

double signedAmount(const Json::Value& amount, bool expense) {
    if (!amount.isNumeric() || amount.isBool()) refuse();
    const double value = amount.asDouble();
    return expense ? -value : value;
}

std::string fixedNumber(double value) {
    if (!std::isfinite(value)) refuse();
    char buffer[numberBuffer];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc()) refuse();
    return std::string(buffer, end);
}

std::string exportText(const Json::Value& value, std::size_t limit) {
    const std::string text = value.isNull()     ? std::string()
                             : value.isString() ? value.asString()
                                                : json(value);
    std::string out;
    out.reserve(text.size());
    std::size_t characters = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80 && characters++ == limit) break;
        out += byte < 0x20 ? ' ' : c;
    }
    return out;
}

std::string exportDate(const Json::Value& value, std::string_view format) {
    if (!value.isInt64() || value.isBool()) refuse();
    const std::int64_t t = value.asInt64();
    if (!withinTimeBounds(t)) refuse();

    // Move the instant into the years 2000 to 2399, which every C library can break down,
    // and add the whole cycles back to the year afterwards.
    std::int64_t offset = t - year2000;
    std::int64_t cycles = offset / fourCenturies;
    if (offset % fourCenturies < 0) --cycles;
    const auto shifted = static_cast<std::time_t>(t - cycles * fourCenturies);
    std::tm parts{};
    if (gmtime_r(&shifted, &parts) == nullptr) refuse();
    const std::int64_t year = parts.tm_year + 1900 + 400 * cycles;

    std::string pattern(format);
    if (const std::size_t at = pattern.find("%04Y"); at != std::string::npos) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04d", static_cast<int>(year));
        pattern.replace(at, 4, digits);
    }
    char buffer[dateBuffer];
    const std::size_t length = std::strftime(buffer, sizeof buffer, pattern.c_str(), &parts);
    if (length == 0) refuse();
    return std::string(buffer, length);
}

}  // namespace ztl
