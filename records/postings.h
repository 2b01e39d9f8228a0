// Account balances of income and expense entries that are changed or deleted.
//
// The schema's posting triggers post an entry to its current account when it is inserted,
// and nothing in the schema takes a posting back. These functions do that from inside the
// writer's transaction, with the triggers' own refusals, so a balance always equals the
// opening balance plus the postings of the entries that exist, all in the account's
// currency. The posting functions are no-ops for tables other than ztl_income and
// ztl_expenses, the currency check for tables other than ztl_accounts_current. Internal to
// the records layer, but for insertEntry: every writer of new income and expenses (the record
// forms and the expense import) inserts through it, so none of them skips a posting check.
#pragma once

#include <json/value.h>

#include "records/records.h"

namespace ztl {

// Before an account change is written (`before` is the row as browse read it, `body` the
// requested members): an account's currency may change only while no transfer, and for a
// current account no income or expense, is posted to it, else "account_has_postings" (409). Its
// balance is a sum of postings in the old currency with no rate to convert them, and taking one of
// them back later would take old-currency money off a balance kept in the new one.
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

// Inserts one row into `resource`'s table and gives its id. `row` maps column names, already
// checked against the table's columns, to the values to store. For income and expenses the
// posting triggers move the account's balance and refuse as they do
// ("opening_balance_required", "posting_currency_mismatch", "posting_amount_required",
// "invalid_balance", 422); a balance that the posting takes beyond moneyLimit is
// "invalid_balance" (422) too. Must run inside the caller's transaction, which a refusal
// leaves to roll back: whatever the same transaction inserted before stays unposted.
std::int64_t insertEntry(Repository& repository, const Resource& resource, const Json::Value& row);

}  // namespace ztl
