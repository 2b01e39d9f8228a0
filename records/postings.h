// Account balances of income and expense entries that are changed or deleted.
//
// The schema's posting triggers post an entry to its current account when it is inserted,
// and nothing in the schema takes a posting back. These functions do that from inside the
// writer's transaction, with the triggers' own refusals, so a balance always equals the
// opening balance plus the postings of the entries that exist, all in the account's
// currency. The posting functions are no-ops for tables other than ztl_income and
// ztl_expenses, the currency check for tables other than ztl_accounts_current. Internal to
// the records layer.
#pragma once

#include <json/value.h>

#include "records/records.h"

namespace ztl {

// Before an account change is written (`before` is the row as browse read it, `body` the
// requested members): a current account's currency may change only while no income or
// expense is posted to it, else "account_has_postings" (409). Its balance is a sum of
// postings in the old currency with no rate to convert them, and taking one of them back
// later would take old-currency money off a balance kept in the new one.
void checkCurrencyChange(Repository& repository, const Resource& resource,
                         const Json::Value& before, const Json::Value& body);

// Before `entry` (the row as browse read it) is deleted: takes its posting back from its
// account when the entry has an amount and the account a balance.
void withdrawPosting(Repository& repository, const Resource& resource, const Json::Value& entry);

// After an entry was updated (`before` is the row as browse read it before the update):
// when the amount, the account or an expense's currency changed, takes the old posting back
// from the old account and posts the new one to the new account, refusing as the triggers
// do ("posting_amount_required", "opening_balance_required", "posting_currency_mismatch",
// "invalid_balance", 422; a balance beyond moneyLimit is "invalid_balance" too). Other changes
// leave the balance alone.
void repostChanged(Repository& repository, const Resource& resource, const Json::Value& before);

// After a new entry was inserted and the posting triggers moved its account's balance:
// "invalid_balance" (422) when that balance now lies beyond moneyLimit, so the caller's
// transaction rolls the entry back.
void checkPostedBalance(Repository& repository, const Resource& resource, std::int64_t id);

}  // namespace ztl
