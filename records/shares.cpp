// Account shares: who else sees an account and what hangs off it, and who may book on it.
// Only the account's owner and administrators read or change them.
#include <json/value.h>

#include <set>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "records/history.h"
#include "records/records.h"
#include "records/visibility.h"
#include "storage/repository.h"

namespace ztl {

namespace {

bool accountType(const Resource& resource) {
    return resource.ownerColumn == "id_user" && resource.path.starts_with("accounts/");
}

// The account `id` as its owner or an administrator reads it: "not_found" when the user does
// not see it at all, "forbidden" when it is only shared with him.
Json::Value ownedAccount(Repository& repository, const Resource& resource, Role role,
                         std::int64_t userId, std::int64_t id) {
    if (!accountType(resource)) throw Error(errors::notFound);
    Json::Value account = browse(repository, resource, Request(), role, userId, id);
    if (!ownsAccount(role, userId, account)) throw Error(errors::forbidden);
    return account;
}

Json::Value sharesOf(Repository& repository, const Resource& resource, const Json::Value& account) {
    const std::string shares(sharesTable(resource.table));
    Json::Value answer(Json::objectValue);
    answer["shares"] = repository.query(
        "SELECT s.id_user," + labelFor("ztl_users", "u") +
            " AS label,s.may_write=1 AS may_write FROM " + shares +
            " s JOIN ztl_users u ON u.id=s.id_user WHERE s.id_shared_account=? ORDER BY label "
            "COLLATE " +
            nameCollation + ",s.id_user",
        {account["id"]});
    for (Json::Value& share : answer["shares"])
        share["may_write"] = share["may_write"].asInt() != 0;
    answer["candidates"] =
        repository.query("SELECT u.id," + labelFor("ztl_users", "u") +
                             " AS label FROM ztl_users u WHERE u.id<>? ORDER BY label COLLATE " +
                             nameCollation + ",u.id",
                         {account["id_user"]});
    return answer;
}

}  // namespace

Json::Value accountShares(Repository& repository, const Resource& resource, Role role,
                          std::int64_t userId, std::int64_t id) {
    return sharesOf(repository, resource, ownedAccount(repository, resource, role, userId, id));
}

Json::Value replaceAccountShares(Repository& repository, const Resource& resource, Role role,
                                 std::int64_t userId, std::int64_t id, const Json::Value& body,
                                 std::int64_t reverted) {
    // The shares are written as the account itself is.
    if (!mayWriteType(resource, role)) throw Error(errors::forbidden);
    Transaction transaction(repository);
    const Json::Value account = ownedAccount(repository, resource, role, userId, id);
    const Json::Value& list = body["shares"];
    if (!body.isObject() || !list.isArray()) throw Error(errors::invalidInput);
    const std::string shares(sharesTable(resource.table));
    const Json::Value before = storedShares(repository, resource, id);
    repository.execute("DELETE FROM " + shares + " WHERE id_shared_account=?", {account["id"]});
    std::set<std::int64_t> seen;
    for (const Json::Value& share : list) {
        if (!share.isObject() || !share["may_write"].isBool()) throw Error(errors::invalidInput);
        const std::int64_t user = number(share["id_user"]);
        // The owner sees his account anyway; naming him, or anybody twice, is a mistake.
        if (user == account["id_user"].asInt64() || !seen.insert(user).second)
            throw Error(errors::invalidInput);
        if (repository.query("SELECT id FROM ztl_users WHERE id=?", {Json::Int64(user)}).empty())
            throw Error(errors::invalidReference);
        repository.execute(
            "INSERT INTO " + shares + "(id_shared_account,id_user,may_write) VALUES(?,?,?)",
            {account["id"], Json::Int64(user), share["may_write"].asBool() ? 1 : 0});
    }
    recordSharesChange(repository, resource, userId, id, before,
                       storedShares(repository, resource, id), reverted);
    Json::Value answer = sharesOf(repository, resource, account);
    transaction.commit();
    return answer;
}

}  // namespace ztl
