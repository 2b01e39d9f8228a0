// Numbers in the files people open in a spreadsheet program (CSV, XLSX, ODS). A real is
// written with the fewest digits that read back as the same double, so 1234.56 stays
// 1234.56 and 0.1 stays 0.1, where the JSON writer's 17 significant digits would show
// 1234.5599999999999. Integers are written in decimal, digit for digit.
//
// Pure function: safe from any thread.
#pragma once

#include <json/value.h>

#include <charconv>
#include <cmath>
#include <string>

#include "core/json.h"

namespace ztl {

// `value` is a number (not a boolean). The digits are the fewest that read back as the same
// double; amounts a ledger holds (magnitude from 1e-6 to below 1e15, and zero) are written in
// fixed notation ("1234.56", "100000", "-0.5", "-0"), where the shortest text would sometimes
// be an exponent ("1e+05"); smaller and larger magnitudes take whichever notation is shorter
// ("1e-07", "1e+20"). A value that is not finite is written as the JSON writer writes it:
// what becomes of it is each format's own rule.
inline std::string exportNumber(double number) {
    if (!std::isfinite(number)) return json(Json::Value(number));
    const double magnitude = std::fabs(number);
    const bool ledgerRange = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e15);
    // Fixed notation below 1e15 takes at most 16 digits before the point and the 1e-6
    // side at most 6 zeros and 17 digits after it; the shortest text at most 24 characters.
    char buffer[48];
    const auto [end, error] = ledgerRange ? std::to_chars(buffer, buffer + sizeof buffer, number,
                                                          std::chars_format::fixed)
                                          : std::to_chars(buffer, buffer + sizeof buffer, number);
    if (error != std::errc()) return json(Json::Value(number));
    return std::string(buffer, end);
}

inline std::string exportNumber(const Json::Value& value) {
    if (value.type() != Json::realValue) return json(value);
    return exportNumber(value.asDouble());
}

}  // namespace ztl
