// Transfers between two of the household's accounts: each moves its amount out of one
// account and into the other, in one currency. No trigger posts them; these functions do,
// from inside the writer's transaction, with the refusals of the posting triggers
// ("opening_balance_required", "posting_currency_mismatch", "posting_amount_required",
// "invalid_balance", 422; a balance beyond moneyLimit is "invalid_balance" too). Internal to
// the records layer; records/postings.cpp calls them for the ztl_transfers table.
#pragma once

#include <json/value.h>

#include "storage/repository.h"

namespace ztl {

// After a transfer row was inserted: posts it to both of its accounts.
void postTransfer(Repository& repository, const Json::Value& transfer);

// Before a transfer row is deleted: takes its posting back from both accounts. An account
// without a balance is left alone.
void withdrawTransfer(Repository& repository, const Json::Value& transfer);

// After a transfer row changed from `before` to `after`: takes the old posting back and posts
// the new one, with one change per account.
void repostTransfer(Repository& repository, const Json::Value& before, const Json::Value& after);

// The stored transfer `id`, with the members the posting reads.
Json::Value storedTransfer(Repository& repository, const Json::Value& id);

// Whether any transfer moves money of the account `id` of the account table `table`.
bool accountHasTransfers(Repository& repository, const std::string& table, const Json::Value& id);

}  // namespace ztl
