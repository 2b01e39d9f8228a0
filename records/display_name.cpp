// Display names as the other members read them: each must say who it is, so no two users may
// be shown alike.
#include <json/value.h>

#include <string>

#include "core/error.h"
#include "core/user_name.h"
#include "records/records.h"

namespace ztl {
namespace {

// What user `row` is shown as where others see him, by labelFor's rule: his display name
// unless it is empty or spaces only, else his user name.
std::string shownName(const Json::Value& row) {
    const Json::Value& display = row["displayname"];
    if (display.isString() && display.asString().find_first_not_of(' ') != std::string::npos)
        return display.asString();
    return row["username"].asString();
}

}  // namespace

void checkDisplayNameFor(Repository& repository, std::int64_t userId, const Json::Value& stored,
                         const std::string& name) {
    if (stored.isString() && stored.asString() == name) return;
    checkDisplayName(name);
    if (name.empty()) return;
    const std::string key = displayNameKey(name);
    const Json::Value others = repository.query(
        "SELECT username,displayname FROM ztl_users WHERE id<>?", {Json::Int64(userId)});
    for (const Json::Value& other : others)
        if (displayNameKey(shownName(other)) == key) throw Error(errors::displayNameTaken);
}

}  // namespace ztl
