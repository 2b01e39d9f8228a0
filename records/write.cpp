#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/password.h"
#include "core/user_name.h"
#include "records/history.h"
#include "records/postings.h"
#include "records/records.h"
#include "records/visibility.h"

namespace ztl {
namespace {

void refuse() { throw Error(errors::invalidInput); }

// The result points into `columns`, so it may be used only while that array lives unchanged. Null
// means there is no such column.
const Json::Value* columnNamed(const Json::Value& columns, const std::string& name) {
    for (const Json::Value& column : columns)
        if (column["name"].asString() == name) return &column;
    return nullptr;
}

// The user name and password of a user can never be left out or cleared, whatever the
// schema says about them.
bool alwaysRequired(const std::string& name) { return name == "username" || name == "password"; }

bool required(const Json::Value& column) {
    return column["notnull"].asInt() != 0 || alwaysRequired(column["name"].asString());
}

// Only administrators may write for others: other users may name only themselves as owner,
// and only accounts they may book on (their own, or shared with them to write). An account
// they do not see is no account of theirs to name ("invalid_reference"); one shared with them
// to read is refused as every other write of a share to read is ("forbidden"). A null account
// names nobody's, so there is nothing to check; the column's own rule decides whether null
// may be stored.
void checkOwnership(AccountRights& rights, const Resource& resource, Json::Value& body,
                    std::int64_t userId, bool create) {
    if (resource.ownerColumn == "id_user") {
        if (body.isMember("id_user") && number(body["id_user"]) != userId)
            throw Error(errors::forbidden);
        if (create) body["id_user"] = static_cast<Json::Int64>(userId);
    }
    for (const AccountColumn& column : accountColumns) {
        const std::string member(column.name);
        if (!body.isMember(member) || body[member].isNull()) continue;
        const Json::Value id = static_cast<Json::Int64>(number(body[member]));
        const AccountAccess access = rights.access(column.table, id);
        if (access == AccountAccess::none) throw Error(errors::invalidReference);
        if (access == AccountAccess::read) throw Error(errors::forbidden);
    }
}

// A record the user sees may still not be his to change: an account shared with him stays
// its owner's, and what hangs off an account he may not book on (shared with him to read, or
// the far end of a transfer he does not see at all) is only to be read.
void checkChangeable(AccountRights& rights, const Resource& resource, Role role,
                     std::int64_t userId, const Json::Value& before) {
    if (reachesEveryAccount(role)) return;
    if (resource.ownerColumn == "id_user" && !ownsAccount(role, userId, before))
        throw Error(errors::forbidden);
    if (resource.ownerColumn == "id_account" && !rights.mayChangeEntry(before))
        throw Error(errors::forbidden);
}

// The value of member `name` of `body` as it will be stored in `column`, by the column's
// declared type.
Json::Value convert(const Json::Value& body, const std::string& name, const Json::Value& column) {
    const Json::Value& value = body[name];
    const std::string type = column["type"].asString();
    if (value.isNull()) {
        if (required(column)) refuse();
        return Json::Value();
    }
    if (type == "INTEGER") {
        std::int64_t n = number(value);
        if (name.starts_with("id_") && n <= 0) refuse();
        if (name == "id_role" && !Role(n).valid()) refuse();
        if (name == "status" && (n < 0 || n > 3)) refuse();
        if (name == "date" || name == "billing_date") checkTime(n);
        return static_cast<Json::Int64>(n);
    }
    if (type == "REAL") {
        // A numeric string is refused: amounts arrive as JSON numbers.
        Json::ValueType kind = value.type();
        if (kind != Json::intValue && kind != Json::uintValue && kind != Json::realValue) refuse();
        // Every REAL column holds money but the interest rates, which are far below the bound.
        double real = value.asDouble();
        if (!withinMoneyLimit(real)) refuse();
        return real;
    }
    if (!value.isString()) refuse();
    bool password = name == "password";
    std::string text = stringField(body, name, longestText(name), required(column));
    if (!password) return text;
    if (text.size() < shortestPassword) throw Error(errors::passwordLength);
    return passwordHash(text);
}

// Refuses what no body can make right: a type or role that writes nothing, a method that
// does not fit `id`. Returns whether the method deletes.
bool checkAccess(const Resource& resource, std::string_view method, Role role, std::int64_t id) {
    if (!mayWriteType(resource, role)) throw Error(errors::forbidden);
    bool create = method == "POST";
    bool change = method == "PATCH";
    bool deletes = method == "DELETE";
    if (create ? id != 0 : (id == 0 || !(change || deletes))) throw Error(errors::method);
    return deletes;
}

// The record `id` as the writer sees it; a single record reads nothing of the request.
Json::Value existing(Repository& repository, const Resource& resource, Role role,
                     std::int64_t userId, std::int64_t id) {
    return browse(repository, resource, Request(), role, userId, id);
}

}  // namespace

void checkWrite(Repository& repository, const Resource& resource, std::string_view method,
                Role role, std::int64_t userId, std::int64_t id) {
    checkAccess(resource, method, role, id);
    AccountRights rights(repository, role, userId);
    if (id != 0)
        checkChangeable(rights, resource, role, userId,
                        existing(repository, resource, role, userId, id));
}

Json::Value writeResource(Repository& repository, const Resource& resource, std::string_view method,
                          Json::Value body, Role role, std::int64_t userId, std::int64_t id,
                          bool& deleted, const WriteOrigin& origin) {
    deleted = checkAccess(resource, method, role, id);
    bool create = method == "POST";

    Transaction transaction(repository);
    AccountRights rights(repository, role, userId);
    Json::Value before;
    if (id != 0) {
        before = existing(repository, resource, role, userId, id);
        checkChangeable(rights, resource, role, userId, before);
    }
    ChangeRecorder recorder(repository, resource, id);

    if (deleted) {
        if (resource.table == "ztl_users" && id == userId) throw Error(errors::selfAdmin);
        withdrawPosting(repository, resource, before);
        repository.execute("DELETE FROM " + resource.table + " WHERE id=?",
                           {static_cast<Json::Int64>(id)});
        recorder.recorded(userId, id, origin.reverted);
        transaction.commit();
        return Json::Value();
    }

    if (!body.isObject() || body.empty()) refuse();
    if (!reachesEveryAccount(role)) checkOwnership(rights, resource, body, userId, create);

    const Json::Value columns = fields(repository, resource);
    if (create) {
        for (const Json::Value& column : columns) {
            const std::string name = column["name"].asString();
            if (name != "id" && required(column) && !body.isMember(name)) refuse();
        }
    }

    std::vector<std::string> names = body.getMemberNames();
    std::sort(names.begin(), names.end());
    std::string columnList;
    std::vector<Json::Value> values;
    Json::Value row(Json::objectValue);
    for (const std::string& name : names) {
        if (name == "id" || name == "is_admin") refuse();
        const Json::Value* column = columnNamed(columns, name);
        if (column == nullptr) refuse();
        if (name == "id_role" && id == userId && !Role(number(body[name])).administrator())
            throw Error(errors::selfAdmin);
        if (!columnList.empty()) columnList += ",";
        columnList += name + "=?";
        values.push_back(convert(body, name, *column));
        row[name] = values.back();
        if (resource.table == "ztl_users" && name == "displayname" && values.back().isString())
            checkDisplayNameFor(repository, id, before.get("displayname", Json::Value()),
                                values.back().asString());
    }

    if (create) {
        // A record put back keeps its id unless another record took it meanwhile.
        if (origin.keepId && repository
                                 .query("SELECT 1 FROM " + resource.table + " WHERE id=?",
                                        {static_cast<Json::Int64>(origin.keepId)})
                                 .empty())
            row["id"] = static_cast<Json::Int64>(origin.keepId);
        id = insertEntry(repository, resource, row);
    } else {
        checkCurrencyChange(repository, resource, before, body);
        values.emplace_back(static_cast<Json::Int64>(id));
        repository.execute("UPDATE " + resource.table + " SET " + columnList + " WHERE id=?",
                           values);
        repostChanged(repository, resource, before);
    }
    if (resource.table == "ztl_users")
        repository.execute(
            "UPDATE ztl_users SET is_admin=(id_role=?) WHERE id=?",
            {static_cast<Json::Int64>(Role::administratorNumber), static_cast<Json::Int64>(id)});

    recorder.recorded(userId, id, origin.reverted);
    Json::Value result = existing(repository, resource, role, userId, id);
    transaction.commit();
    return result;
}

}  // namespace ztl
