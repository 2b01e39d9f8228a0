// The history of every change, and the trash. Each create, change and delete of a booking,
// an account, a category, a budget and an account's shares is recorded in ztl_changes from
// inside the writer's transaction: who, when, which record, and the stored row before and
// after. A deleted booking stays in the trash (its delete entry) for trashDays and can be put
// back through the create path of writeResource, with all of its checks and postings; a user
// can undo his own latest change while nobody changed that record since.
//
// The history lives in the ledger, so a backup carries it. It is bounded: at most keptChanges
// entries and none older than keptChangeDays, the oldest dropped first whenever a change is
// recorded. Who reads what is decided as for the records themselves: a record's history by
// whether browse shows the record, the trash by the account a booking hung off, the whole
// history by the administrator role. Uses the caller's repository on the caller's thread.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

#include "core/role.h"
#include "records/records.h"
#include "storage/repository.h"

namespace ztl {

// The most entries the history keeps; beyond it the oldest are dropped.
inline constexpr std::int64_t keptChanges = 20000;
// The days an entry is kept at most.
inline constexpr std::int64_t keptChangeDays = 400;
// The days a deleted booking stays in the trash, restorable; after them its delete entry
// stays in the history (until the bounds above drop it) but is no longer in the trash.
inline constexpr std::int64_t trashDays = 30;

// Whether writes of `resource` are recorded: bookings, accounts, categories and budgets.
bool recordsChanges(const Resource& resource);
// Whether a deleted record of `resource` goes to the trash: the bookings (the types that hang
// off a current account).
bool goesToTrash(const Resource& resource);

// Records one write of the record `id` of `resource`, inside the writer's transaction: made
// before the write (it reads the stored row as it was), finished by `recorded` after it.
// Does nothing for a type whose writes are not recorded.
class ChangeRecorder {
public:
    ChangeRecorder(Repository& repository, const Resource& resource, std::int64_t id);
    // After the write: `id` is the record's id now (a create's new id), `reverted` the entry
    // this write puts back or undoes (0 for none). Drops what the bounds no longer keep.
    void recorded(std::int64_t userId, std::int64_t id, std::int64_t reverted);

private:
    Repository& repository_;
    const Resource& resource_;
    Json::Value before_;
};

// Records a replacement of the shares of account `accountId` of `resource`, from `before` to
// `after` (as storedShares gives them), inside the writer's transaction.
void recordSharesChange(Repository& repository, const Resource& resource, std::int64_t userId,
                        std::int64_t accountId, const Json::Value& before, const Json::Value& after,
                        std::int64_t reverted);

// The shares of an account as the history keeps them, the body that would set them again:
// {"shares": [{"id_user", "may_write"}]}, by user.
Json::Value storedShares(Repository& repository, const Resource& resource, std::int64_t id);

// One page (1 to lastPage) of the history of the record `id` of `resource`, newest first, for
// a reader browse shows the record to ("not_found" 404 otherwise); an account's owner and
// administrators also see the changes of its shares. {"items", "page", "page_size", "total"},
// each item {"id", "changed_at", "changed_by" (the user's id), "changed_by_name" (the name he
// was shown by then), "record_type", "record_id", "action", "before", "after",
// "reverted_change"}.
Json::Value recordChanges(Repository& repository, const Resource& resource, Role role,
                          std::int64_t userId, std::int64_t id, std::int64_t page);

// One page of the whole history, newest first, for administrators only ("forbidden" 403).
// Filters of `request.query`: "changed_by" (a user's id), "record_type", "day" (a point in time:
// the entries of its UTC day), "page", "page_size" (up to largestPageSize). Answers as
// recordChanges.
Json::Value ledgerChanges(Repository& repository, const Request& request, Role role);

// The trash as the user sees it, newest first: the deleted bookings of the last trashDays not
// put back, of accounts he sees. {"items": [entry + "expires_at"]}; at most largestPageSize.
Json::Value trash(Repository& repository, Role role, std::int64_t userId);

// Puts the booking of the trash entry `changeId` back, with its original id when that is free,
// through writeResource's create path: its postings move the balances as a new booking's
// would, refused as they would be. "not_found" (404) for an entry not in the user's trash;
// "restore_account_missing" (409) when an account it names is gone; "forbidden" (403) when one
// is not his to book on. Answers the record as browse shows it, with "path": its type.
Json::Value restoreFromTrash(Repository& repository, Role role, std::int64_t userId,
                             std::int64_t changeId);

// Undoes the user's latest recorded change: a create is deleted, a change changed back, a
// delete put back (as restoreFromTrash does, for every recorded type). "not_found" (404) when
// he has none; "undo_superseded" (409) when the record was changed since. The undo is itself
// recorded. Answers {"path", "id", "action"}: the type and id of the record, and what the undo
// did.
Json::Value undoLastChange(Repository& repository, Role role, std::int64_t userId);

}  // namespace ztl
