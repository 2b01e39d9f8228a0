#include "exchange/people.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "core/json.h"
#include "exchange/number.h"
#include "records/records.h"

namespace ztl {
namespace {

constexpr std::int64_t secondsPerDay = 86400;

std::string textOf(const LocaleTexts& texts, const std::string& key) {
    auto found = texts.find(key);
    return found == texts.end() ? std::string() : found->second;
}

// Reads "DD.MM.YYYY" and its kin into `notation`; false, leaving it alone, for anything else.
bool readDayPattern(std::string_view pattern, Notation& notation) {
    if (pattern.size() != 10) return false;
    std::array<Notation::Part, 3> order{};
    char separator = 0;
    bool seen[3] = {false, false, false};
    std::size_t at = 0;
    for (std::size_t part = 0; part < 3; ++part) {
        if (part > 0) {
            const char c = pattern[at++];
            if (c != '.' && c != '/' && c != '-') return false;
            if (separator != 0 && c != separator) return false;
            separator = c;
        }
        std::string_view rest = pattern.substr(at);
        Notation::Part which;
        std::size_t length;
        if (rest.starts_with("DD")) {
            which = Notation::Part::day, length = 2;
        } else if (rest.starts_with("MM")) {
            which = Notation::Part::month, length = 2;
        } else if (rest.starts_with("YYYY")) {
            which = Notation::Part::year, length = 4;
        } else {
            return false;
        }
        const auto index = static_cast<std::size_t>(which);
        if (seen[index]) return false;
        seen[index] = true;
        order[part] = which;
        at += length;
    }
    if (at != pattern.size()) return false;
    notation.order = order;
    notation.daySeparator = separator;
    return true;
}

// Days since 1970-01-01 to the proleptic Gregorian calendar (after H. Hinnant's civil_from_days).
CalendarDay calendarDay(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    const int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day, days};
}

// `value` (0 or more) with leading zeros to `width` digits.
std::string digits(std::int64_t value, std::size_t width) {
    std::string text = std::to_string(value);
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

std::string withDecimalMark(std::string number, const Notation& notation) {
    for (char& c : number)
        if (c == '.') c = notation.decimalMark;
    return number;
}

}  // namespace

Notation notationFor(const std::string& localeId, const LocaleTexts& texts) {
    Notation notation;
    readDayPattern(textOf(texts, "export.day_pattern"), notation);
    if (textOf(texts, "export.decimal_mark") == ",") notation.decimalMark = ',';
    const std::size_t underscore = localeId.find('_');
    if (underscore != std::string::npos && underscore > 0 && underscore + 1 < localeId.size()) {
        notation.language = localeId.substr(0, underscore);
        notation.country = localeId.substr(underscore + 1);
    }
    return notation;
}

std::optional<CalendarDay> utcDay(const Json::Value& value) {
    if (!value.isInt64() || value.isBool() || !value.isIntegral()) return std::nullopt;
    const std::int64_t seconds = value.asInt64();
    if (!withinTimeBounds(seconds)) return std::nullopt;
    // Floor division: a moment before 1970 belongs to the day that began before it.
    std::int64_t days = seconds / secondsPerDay;
    if (seconds % secondsPerDay < 0) --days;
    return calendarDay(days);
}

std::string dayText(const CalendarDay& day, const Notation& notation) {
    std::string text;
    for (std::size_t i = 0; i < notation.order.size(); ++i) {
        if (i > 0) text += notation.daySeparator;
        switch (notation.order[i]) {
            case Notation::Part::day:
                text += digits(day.day, 2);
                break;
            case Notation::Part::month:
                text += digits(day.month, 2);
                break;
            case Notation::Part::year:
                text += digits(day.year, 4);
                break;
        }
    }
    return text;
}

std::string isoDay(const CalendarDay& day) {
    return digits(day.year, 4) + "-" + digits(day.month, 2) + "-" + digits(day.day, 2);
}

std::string amountText(double amount, const Notation& notation) {
    char buffer[400];  // a double's largest fixed form has 309 digits before the point
    // Adding zero turns minus zero into zero; a tiny negative amount still rounds to "-0.00",
    // so that is cut to "0.00" as well.
    std::snprintf(buffer, sizeof buffer, "%.2f", amount + 0.0);
    std::string text = buffer;
    if (text == "-0.00") text = "0.00";
    return withDecimalMark(std::move(text), notation);
}

std::string peopleText(const Json::Value& value, CellKind kind, const Notation& notation) {
    if (value.isNull()) return "";
    if (kind == CellKind::day) {
        if (const auto day = utcDay(value)) return dayText(*day, notation);
    }
    if (value.isNumeric() && !value.isBool()) {
        if (kind == CellKind::money && std::isfinite(value.asDouble()))
            return amountText(value.asDouble(), notation);
        return withDecimalMark(exportNumber(value), notation);
    }
    if (value.isString()) return value.asString();
    return json(value);  // booleans as true or false
}

}  // namespace ztl
