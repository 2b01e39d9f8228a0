#include "records/history.h"

#include <json/value.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "records/visibility.h"

namespace ztl {
namespace {

constexpr std::int64_t secondsPerDay = 86400;
constexpr std::string_view sharesSuffix = "/shares";

// Now, as the database's clock tells it: the history and the trash count in its seconds.
constexpr const char* now = "CAST(strftime('%s','now') AS INTEGER)";

Json::Value storedRow(Repository& repository, const Resource& resource, std::int64_t id) {
    Json::Value rows = repository.query("SELECT * FROM " + resource.table + " WHERE id=?",
                                        {static_cast<Json::Int64>(id)});
    return rows.empty() ? Json::Value() : rows[0];
}

Json::Value text(const Json::Value& row) { return row.isNull() ? Json::Value() : json(row); }

void insertChange(Repository& repository, std::int64_t userId, const std::string& type,
                  std::int64_t id, const char* action, const Json::Value& before,
                  const Json::Value& after, std::int64_t reverted) {
    // The name he is shown by now stays with the entry, whatever becomes of the user.
    repository.execute(std::string("INSERT INTO ztl_changes(changed_at,changed_by,"
                                   "changed_by_name,record_type,record_id,action,before_row,"
                                   "after_row,reverted_change) SELECT ") +
                           now + ",u.id," + labelFor("ztl_users", "u") +
                           ",?,?,?,?,?,? FROM ztl_users u WHERE u.id=?",
                       {type, static_cast<Json::Int64>(id), action, text(before), text(after),
                        reverted ? Json::Value(static_cast<Json::Int64>(reverted)) : Json::Value(),
                        static_cast<Json::Int64>(userId)});
    // Oldest first: the entries beyond the newest keptChanges, and those past keptChangeDays.
    repository.execute(std::string("DELETE FROM ztl_changes WHERE changed_at<") + now +
                           "-? OR id<=(SELECT id FROM ztl_changes ORDER BY id DESC LIMIT 1 "
                           "OFFSET ?)",
                       {static_cast<Json::Int64>(keptChangeDays * secondsPerDay),
                        static_cast<Json::Int64>(keptChanges)});
}

// The columns every answer's entries carry, over ztl_changes as "c".
constexpr const char* entryColumns =
    "SELECT c.id,c.changed_at,c.changed_by,c.changed_by_name,c.record_type,c.record_id,c.action,"
    "c.before_row,c.after_row,c.reverted_change FROM ztl_changes c";

// The rows of ztl_changes with their JSON rows decoded, as the answers give them.
Json::Value entries(Json::Value rows) {
    for (Json::Value& row : rows) {
        row["before"] =
            row["before_row"].isString() ? parseJson(row["before_row"].asString()) : Json::Value();
        row["after"] =
            row["after_row"].isString() ? parseJson(row["after_row"].asString()) : Json::Value();
        row.removeMember("before_row");
        row.removeMember("after_row");
    }
    return rows;
}

Json::Value pageOf(Repository& repository, const std::string& condition,
                   std::vector<Json::Value> params, std::int64_t page, std::int64_t size) {
    if (page < 1 || page > lastPage || size < 1 || size > largestPageSize)
        throw Error(errors::invalidInput);
    Json::Value answer(Json::objectValue);
    answer["total"] = single(
        repository.query("SELECT count(*) AS n FROM ztl_changes c" + condition, params))["n"];
    params.emplace_back(static_cast<Json::Int64>(size));
    params.emplace_back(static_cast<Json::Int64>((page - 1) * size));
    answer["items"] = entries(repository.query(
        std::string(entryColumns) + condition + " ORDER BY c.id DESC LIMIT ? OFFSET ?", params));
    answer["page"] = static_cast<Json::Int64>(page);
    answer["page_size"] = static_cast<Json::Int64>(size);
    return answer;
}

// The resource whose writes are recorded under `type`, and whether it names shares.
const Resource& recordedType(const std::string& type, bool& shares) {
    shares = type.ends_with(sharesSuffix);
    return resourceFor(shares ? type.substr(0, type.size() - sharesSuffix.size()) : type);
}

// The trash entries, newest first: deletes of bookings within trashDays that nothing put back.
Json::Value trashEntries(Repository& repository, std::int64_t onlyId) {
    std::string types;
    std::vector<Json::Value> params;
    for (const Resource& resource : resources) {
        if (!goesToTrash(resource)) continue;
        types += types.empty() ? "?" : ",?";
        params.emplace_back(resource.path);
    }
    params.emplace_back(static_cast<Json::Int64>(trashDays * secondsPerDay));
    std::string condition = " WHERE c.action='delete' AND c.record_type IN (" + types +
                            ") AND c.changed_at>=" + now +
                            "-? AND NOT EXISTS(SELECT 1 FROM ztl_changes r WHERE "
                            "r.reverted_change=c.id)";
    if (onlyId) {
        condition += " AND c.id=?";
        params.emplace_back(static_cast<Json::Int64>(onlyId));
    }
    return entries(
        repository.query(std::string(entryColumns) + condition + " ORDER BY c.id DESC", params));
}

// Whether the trash entry `entry` is in the user's trash: when he sees the booking by its
// current account, as browse decides for every booking, or when he deleted it himself (its
// account may be gone since, which he is then told when he tries to put it back).
bool inTrashOf(AccountRights& rights, Role role, std::int64_t userId, const Json::Value& entry) {
    return role.administrator() || entry["changed_by"] == Json::Int64(userId) ||
           rights.access("ztl_accounts_current", entry["before"]["id_account"]) !=
               AccountAccess::none;
}

// Whether the account `id` of `table` was deleted after the history entry `since`: an account
// made later may hold its id now, and is not the one the booking was on.
bool deletedSince(Repository& repository, std::string_view table, const Json::Value& id,
                  std::int64_t since) {
    for (const Resource& resource : resources)
        if (resource.table == table)
            return !repository
                        .query(
                            "SELECT 1 FROM ztl_changes WHERE record_type=? AND record_id=? AND "
                            "action='delete' AND id>? LIMIT 1",
                            {resource.path, id, static_cast<Json::Int64>(since)})
                        .empty();
    return false;
}

// Creates the record `row` (a stored row, as the history entry `reverted` kept it) anew through
// writeResource, keeping its id when it is free. An account it names must still be the one it
// was, and be the user's to book on.
Json::Value putBack(Repository& repository, const Resource& resource, Role role,
                    std::int64_t userId, const Json::Value& row, std::int64_t reverted) {
    AccountRights rights(repository, role, userId);
    for (const AccountColumn& column : accountColumns) {
        const std::string member(column.name);
        if (!row.isMember(member) || row[member].isNull()) continue;
        const Json::Value account = repository.query(
            "SELECT id FROM " + std::string(column.table) + " WHERE id=?", {row[member]});
        if (account.empty() || deletedSince(repository, column.table, row[member], reverted))
            throw Error(errors::restoreAccountMissing);
        if (!rights.mayWrite(column.table, row[member])) throw Error(errors::forbidden);
    }
    Json::Value body = row;
    body.removeMember("id");
    body.removeMember("is_admin");
    // An account's balance is taken as the posting path left it, from its opening balance on.
    bool deleted = false;
    WriteOrigin origin{reverted, row["id"].asInt64()};
    Json::Value result =
        writeResource(repository, resource, "POST", body, role, userId, 0, deleted, origin);
    result["path"] = resource.path;
    return result;
}

}  // namespace

bool recordsChanges(const Resource& resource) {
    return !resource.ownerColumn.empty() || resource.path == "expense-categories" ||
           resource.path == "budgets";
}

bool goesToTrash(const Resource& resource) { return resource.ownerColumn == "id_account"; }

ChangeRecorder::ChangeRecorder(Repository& repository, const Resource& resource, std::int64_t id)
    : repository_(repository), resource_(resource) {
    if (id != 0 && recordsChanges(resource)) before_ = storedRow(repository, resource, id);
}

void ChangeRecorder::recorded(std::int64_t userId, std::int64_t id, std::int64_t reverted) {
    if (!recordsChanges(resource_)) return;
    Json::Value after = storedRow(repository_, resource_, id);
    const char* action = before_.isNull() ? "create" : after.isNull() ? "delete" : "change";
    insertChange(repository_, userId, resource_.path, id, action, before_, after, reverted);
}

Json::Value storedShares(Repository& repository, const Resource& resource, std::int64_t id) {
    // Each share with the name its user was shown by then, and the account with its name, so
    // that the history still says who it was shared with once a user is renamed or gone.
    Json::Value shares = repository.query(
        "SELECT s.id_user,s.may_write=1 AS may_write," + labelFor("ztl_users", "u") +
            " AS name FROM " + std::string(sharesTable(resource.table)) +
            " s LEFT JOIN ztl_users u ON u.id=s.id_user WHERE s.id_shared_account=? ORDER BY "
            "s.id_user",
        {static_cast<Json::Int64>(id)});
    for (Json::Value& share : shares) share["may_write"] = share["may_write"].asInt() != 0;
    Json::Value stored(Json::objectValue);
    const Json::Value account = repository.query(
        "SELECT name FROM " + resource.table + " WHERE id=?", {static_cast<Json::Int64>(id)});
    stored["name"] = account.empty() ? Json::Value() : account[0]["name"];
    stored["shares"] = shares;
    return stored;
}

void recordSharesChange(Repository& repository, const Resource& resource, std::int64_t userId,
                        std::int64_t accountId, const Json::Value& before, const Json::Value& after,
                        std::int64_t reverted) {
    if (before == after && !reverted) return;
    insertChange(repository, userId, resource.path + std::string(sharesSuffix), accountId, "change",
                 before, after, reverted);
}

Json::Value recordChanges(Repository& repository, const Resource& resource, Role role,
                          std::int64_t userId, std::int64_t id, std::int64_t page) {
    if (!recordsChanges(resource)) throw Error(errors::notFound);
    // The one rule of who sees the record decides who sees its history.
    const Json::Value record = browse(repository, resource, Request(), role, userId, id);
    // An id freed by a delete may be given to a new record: its history starts with its own
    // create, one that put nothing back.
    std::string condition =
        " WHERE c.id>=coalesce((SELECT max(id) FROM ztl_changes WHERE record_type=? AND "
        "record_id=? AND action='create' AND reverted_change IS NULL),0) AND c.record_id=? AND "
        "(c.record_type=?";
    std::vector<Json::Value> params{resource.path, static_cast<Json::Int64>(id),
                                    static_cast<Json::Int64>(id), resource.path};
    if (resource.ownerColumn == "id_user" && ownsAccount(role, userId, record)) {
        condition += " OR c.record_type=?";
        params.emplace_back(resource.path + std::string(sharesSuffix));
    }
    condition += ")";
    return pageOf(repository, condition, params, page, defaultPageSize);
}

Json::Value ledgerChanges(Repository& repository, const Request& request, Role role) {
    if (!role.administrator()) throw Error(errors::forbidden);
    std::vector<std::string> conditions;
    std::vector<Json::Value> params;
    if (request.query.count("changed_by")) {
        conditions.push_back("c.changed_by=?");
        params.emplace_back(static_cast<Json::Int64>(queryInt(request, "changed_by", 0)));
    }
    if (auto type = request.query.find("record_type"); type != request.query.end()) {
        conditions.push_back("c.record_type=?");
        params.emplace_back(type->second);
    }
    if (request.query.count("day")) {
        std::int64_t day = queryInt(request, "day", 0);
        checkTime(day);
        // The UTC day the point lies in, rounded down also before 1970.
        std::int64_t start = day - ((day % secondsPerDay) + secondsPerDay) % secondsPerDay;
        conditions.push_back("c.changed_at>=? AND c.changed_at<?");
        params.emplace_back(static_cast<Json::Int64>(start));
        params.emplace_back(static_cast<Json::Int64>(start + secondsPerDay));
    }
    return pageOf(repository, where(conditions), params, queryInt(request, "page", 1),
                  queryInt(request, "page_size", defaultPageSize));
}

Json::Value trash(Repository& repository, Role role, std::int64_t userId) {
    AccountRights rights(repository, role, userId);
    Json::Value answer(Json::objectValue);
    answer["items"] = Json::Value(Json::arrayValue);
    for (Json::Value& entry : trashEntries(repository, 0)) {
        if (!inTrashOf(rights, role, userId, entry)) continue;
        entry["expires_at"] = entry["changed_at"].asInt64() + trashDays * secondsPerDay;
        answer["items"].append(entry);
        if (answer["items"].size() >= static_cast<Json::ArrayIndex>(largestPageSize)) break;
    }
    return answer;
}

Json::Value restoreFromTrash(Repository& repository, Role role, std::int64_t userId,
                             std::int64_t changeId) {
    const Json::Value found = trashEntries(repository, changeId);
    if (found.empty()) throw Error(errors::notFound);
    const Json::Value& row = found[0]["before"];
    AccountRights rights(repository, role, userId);
    if (!inTrashOf(rights, role, userId, found[0])) throw Error(errors::notFound);
    return putBack(repository, resourceFor(found[0]["record_type"].asString()), role, userId, row,
                   changeId);
}

Json::Value undoLastChange(Repository& repository, Role role, std::int64_t userId) {
    if (!role.mayWrite()) throw Error(errors::forbidden);
    const Json::Value latest = single(entries(repository.query(
        std::string(entryColumns) + " WHERE c.changed_by=? ORDER BY c.id DESC LIMIT 1",
        {static_cast<Json::Int64>(userId)})));
    const Json::Value later = repository.query(
        "SELECT 1 FROM ztl_changes WHERE record_type=? AND record_id=? AND id>? LIMIT 1",
        {latest["record_type"], latest["record_id"], latest["id"]});
    if (!later.empty()) throw Error(errors::undoSuperseded);
    bool shares = false;
    const Resource& resource = recordedType(latest["record_type"].asString(), shares);
    const std::int64_t id = latest["record_id"].asInt64();
    const std::int64_t reverted = latest["id"].asInt64();
    const std::string action = latest["action"].asString();
    Json::Value answer(Json::objectValue);
    answer["path"] = resource.path;
    answer["id"] = static_cast<Json::Int64>(id);
    bool deleted = false;
    if (shares) {
        checkWrite(repository, resource, "PATCH", role, userId, id);
        replaceAccountShares(repository, resource, role, userId, id, latest["before"], reverted);
        answer["action"] = "change";
    } else if (action == "create") {
        checkWrite(repository, resource, "DELETE", role, userId, id);
        writeResource(repository, resource, "DELETE", Json::Value(), role, userId, id, deleted,
                      WriteOrigin{reverted, 0});
        answer["action"] = "delete";
    } else if (action == "change") {
        // Only what the change changed goes back; the rest (an account's balance, moved by
        // postings since) stays as it is now.
        Json::Value body(Json::objectValue);
        for (const std::string& name : latest["before"].getMemberNames())
            if (name != "id" && name != "is_admin" &&
                latest["before"][name] != latest["after"][name])
                body[name] = latest["before"][name];
        if (body.empty()) throw Error(errors::undoSuperseded);
        checkWrite(repository, resource, "PATCH", role, userId, id);
        writeResource(repository, resource, "PATCH", body, role, userId, id, deleted,
                      WriteOrigin{reverted, 0});
        answer["action"] = "change";
    } else {
        Json::Value result =
            putBack(repository, resource, role, userId, latest["before"], reverted);
        answer["id"] = result["id"];
        answer["action"] = "create";
    }
    return answer;
}

}  // namespace ztl
