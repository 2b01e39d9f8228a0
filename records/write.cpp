/*
 * Carries out one create, change or delete of a record and answers with the record as the caller
 * may then read it, or with null after a delete. Permission and method are settled first, then the
 * record is looked up with the caller's own rights, and the body is decoded after that. Each
 * member of the body is matched to a column and converted by its declared type before the
 * statement runs. Lookup, statement, posting work and the final reading share one transaction, so
 * an exception on the way leaves before the commit.
 */
#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/password.h"
#include "records/postings.h"
#include "records/records.h"

namespace ztl {
namespace {

constexpr std::size_t textLimit = 4096;

void refuse() { throw Error("invalid_input", 422); }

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
// and only their own current accounts. A null account names nobody's, so there is nothing to
// check; the column's own rule decides whether null may be stored.
void checkOwnership(Repository& repository, const Resource& resource, Json::Value& body,
                    std::int64_t userId, bool create) {
    // The body is altered here: after a supplied owner has matched, a create gets the caller's id,
    // so the NOT NULL check that follows finds an owner even when none was sent.
    if (resource.ownerColumn == "id_user") {
        if (body.isMember("id_user") && number(body["id_user"]) != userId)
            throw Error("forbidden", 403);
        if (create) body["id_user"] = static_cast<Json::Int64>(userId);
    }
    // An account that does not exist and one that belongs to somebody else both yield no row and
    // so the same answer.
    for (const char* member : {"id_account", "id_current_account"}) {
        if (!body.isMember(member) || body[member].isNull()) continue;
        Json::Value rows = repository.query(
            "SELECT id FROM ztl_accounts_current WHERE id=? AND id_user=?",
            {static_cast<Json::Int64>(number(body[member])), static_cast<Json::Int64>(userId)});
        if (rows.empty()) throw Error("invalid_reference", 422);
    }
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
        // Numeric strings count as integers here, so "2" is stored as 2.
        std::int64_t n = number(value);
        if (name.starts_with("id_") && n <= 0) refuse();
        if (name == "id_role" && n > 3) refuse();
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
    // Blank or overlong passwords fail in stringField with invalid_input; the minimum has its own
    // error and is measured on the plain text, before hashing hides its length.
    bool password = name == "password";
    std::string text =
        stringField(body, name, password ? longestPassword : textLimit, required(column));
    if (!password) return text;
    if (text.size() < shortestPassword) throw Error("password_length", 422);
    return passwordHash(text);
}

}  // namespace

Json::Value writeResource(Repository& repository, const Resource& resource, const Request& request,
                          int role, std::int64_t userId, std::int64_t id, bool& deleted,
                          const BodyReader& readBody) {
    if (resource.access == 0 || role == 3 || (role != 1 && resource.access == 2))
        throw Error("forbidden", 403);
    deleted = request.method == "DELETE";
    bool create = request.method == "POST";
    bool change = request.method == "PATCH";
    // A create must come without an id, a change or delete with one. GET with id 1 is none of the
    // three and ends here as well.
    if (create ? id != 0 : (id == 0 || !(change || deleted))) throw Error("method", 405);

    Transaction transaction(repository);
    Json::Value before;
    // A record the caller cannot see stops the request here, before the body is read. The old row
    // is kept because the posting calls below compare with it or undo it.
    if (id != 0) before = browse(repository, resource, request, role, userId, id);

    if (deleted) {
        if (resource.table == "ztl_users" && id == userId) throw Error("self_admin", 409);
        withdrawPosting(repository, resource, before);
        repository.execute("DELETE FROM " + resource.table + " WHERE id=?",
                           {static_cast<Json::Int64>(id)});
        transaction.commit();
        return Json::Value();
    }

    Json::Value body = readBody(request);
    if (!body.isObject() || body.empty()) refuse();
    if (role != 1) checkOwnership(repository, resource, body, userId, create);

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
    std::string placeholders;
    std::vector<Json::Value> values;
    for (const std::string& name : names) {
        // Both would pass the column lookup: `is_admin` is a real column, but it is derived from
        // `id_role` at the end.
        if (name == "id" || name == "is_admin") refuse();
        // Names become part of the SQL text, so each must equal a column name first; values are
        // bound.
        const Json::Value* column = columnNamed(columns, name);
        if (column == nullptr) refuse();
        if (name == "id_role" && id == userId && number(body[name]) != 1)
            throw Error("self_admin", 409);
        if (!columnList.empty()) {
            columnList += ",";
            placeholders += ",";
        }
        // The lists grow in step with `values`. Members amount and name give "amount,name" with
        // "?,?" for a create, and "amount=?,name=?" for a change.
        columnList += create ? name : name + "=?";
        placeholders += "?";
        values.push_back(convert(body, name, *column));
    }

    if (create) {
        id = repository.execute(
            "INSERT INTO " + resource.table + " (" + columnList + ") VALUES (" + placeholders + ")",
            values);
        checkPostedBalance(repository, resource, id);
    } else {
        checkCurrencyChange(repository, resource, before, body);
        // Bound last, to meet the placeholder of the WHERE clause.
        values.emplace_back(static_cast<Json::Int64>(id));
        repository.execute("UPDATE " + resource.table + " SET " + columnList + " WHERE id=?",
                           values);
        repostChanged(repository, resource, before);
    }
    if (resource.table == "ztl_users")
        repository.execute("UPDATE ztl_users SET is_admin=(id_role=1) WHERE id=?",
                           {static_cast<Json::Int64>(id)});

    // Read before the commit, so a failure here also undoes the write.
    Json::Value result = browse(repository, resource, request, role, userId, id);
    transaction.commit();
    return result;
}

}  // namespace ztl
