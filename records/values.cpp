#include <json/value.h>

#include <cmath>
#include <string>

#include "core/error.h"
#include "core/json.h"
#include "core/password.h"
#include "core/text.h"
#include "core/user_name.h"
#include "records/records.h"

namespace ztl {
namespace {

bool blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

std::size_t longestText(std::string_view column) {
    if (column == "password") return longestPassword;
    if (column == "username") return longestUserName;
    if (column == "displayname") return longestDisplayName;
    if (column == "firstname" || column == "lastname") return longestPersonName;
    return 4096;
}

bool withinMoneyLimit(double value) {
    // The bound is inclusive: 1e12 and -1e12 pass, while infinity and NaN do not.
    return std::isfinite(value) && std::fabs(value) <= moneyLimit;
}

std::int64_t number(const Json::Value& value) {
    switch (value.type()) {
        case Json::stringValue:
            return integer(value.asString());
        case Json::intValue:
            return value.asInt64();
        case Json::uintValue:
            // isInt64 also says yes to integral reals, which is why the type is checked first.
            if (value.isInt64()) return value.asInt64();
            break;
        default:
            break;
    }
    throw Error(errors::invalidInput);
}

std::string stringField(const Json::Value& body, const std::string& name, std::size_t maxBytes,
                        bool required) {
    const Json::Value* value =
        body.isObject() ? body.find(name.data(), name.data() + name.size()) : nullptr;
    if ((value == nullptr || value->isNull()) && !required) return "";
    if (value == nullptr || !value->isString()) throw Error(errors::invalidInput);
    std::string text = value->asString();
    if (text.size() > maxBytes || text.find('\0') != std::string::npos || (required && blank(text)))
        throw Error(errors::invalidInput);
    return text;
}

Json::Value single(const Json::Value& rows) {
    if (!rows.isArray() || rows.empty()) throw Error(errors::notFound);
    return rows[0];
}

void checkTime(std::int64_t t) {
    if (!withinTimeBounds(t)) throw Error(errors::invalidInput);
}

std::string storedTimeIsValid(const std::string& column) {
    return "typeof(" + column + ")='integer' AND " + column + " BETWEEN " +
           std::to_string(earliestTime) + " AND " + std::to_string(latestTime);
}

std::string storedAmountIsFinite(const std::string& column) {
    return "typeof(" + column + ") IN ('integer','real') AND abs(" + column +
           ")<=1.7976931348623157e308";
}

std::string where(const std::vector<std::string>& conditions) {
    std::string clause;
    for (const std::string& condition : conditions) {
        if (condition.empty()) continue;
        // An empty clause means that no condition has been kept yet, so skipped conditions at the
        // front cannot leave a leading AND.
        clause += clause.empty() ? " WHERE " : " AND ";
        clause += condition;
    }
    return clause;
}

std::int64_t queryInt(const Request& request, const std::string& name, std::int64_t fallback) {
    auto found = request.query.find(name);
    return found == request.query.end() ? fallback : integer(found->second);
}

Response data(const Json::Value& value, int status) {
    return Response(status, "application/json; charset=utf-8", json(value));
}

}  // namespace ztl
