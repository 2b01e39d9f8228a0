// The ledger-records layer: one catalogue of the record types and the generic operations
// over them (list, read, create, change, delete, reference lookups), plus the small value
// helpers the router shares with them.
//
// The catalogue is immutable after static initialisation and may be read from any thread.
// The operations own nothing: they use the caller's repository, one thread at a time (the
// holder of the application's request mutex), and keep no state between calls. SQL is built
// from fixed fragments and from names found in the catalogue or in the table's own column
// list; every value from a request is a bound parameter. Expected failures are ztl::Error
// with the code and status the router answers with.
#pragma once

#include <json/value.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/http.h"
#include "core/role.h"
#include "storage/repository.h"

namespace ztl {

// Who writes the records of a type.
enum class Access {
    none,            // nobody: the type is the schema's own
    owners,          // every role that writes: administrators, and users their own rows
    administrators,  // managed by administrators, written by them only
};

// One record type.
struct Resource {
    std::string path;      // path segment after "/api/v1/"; key of the catalogue
    std::string table;     // database table
    std::string labelKey;  // locale key of the type's display name
    Access access;
    // "id_user": the row belongs to that user; "id_account": the row belongs to the owner of
    // that current account; empty: shared by all users.
    std::string ownerColumn;
    // Only administrators reach the type at all: its pages, its records and its menu entry.
    bool administratorsOnly = false;
    // Its rows have a balance history ("<path>/<id>/history").
    bool history = false;
    // Its rows carry a day ("date"): the pages list them newest first unless sorted otherwise.
    bool dated = false;
    // The lookups answer its rows: the choices a form offers for a reference column.
    bool lookups = false;
    // Its rows carry a currency of their own ("id_currency"): the accounts, the expenses actual
    // and planned, the budgets. The money of the other entries (income, transfers, debts, ...)
    // is in the currency of their current account. The one place that says so, for the
    // listings, the reports, the export and, through the catalogue, the forms.
    bool ownCurrency = false;
};

// Whether a user with `role` reaches the record type at all. The one place that decides it
// for the router, the menu and the lookups.
inline bool reachable(const Resource& resource, Role role) {
    return role.administrator() || !resource.administratorsOnly;
}

// Whether a user with `role` writes records of the type at all (which of its rows, is the
// question of records/visibility.h): a role that writes nothing writes no type. The one rule
// for the listings' "writable", the writes and the catalogue the pages read.
inline bool mayWriteType(const Resource& resource, Role role) {
    switch (resource.access) {
        case Access::owners:
            return role.mayWrite();
        case Access::administrators:
            return role.administrator();
        case Access::none:
            break;
    }
    return false;
}

// The 19 record types, in menu and search order.
extern const std::array<Resource, 19> resources;

// The entry whose path equals `path` exactly; Error("not_found", 404) when none does.
const Resource& resourceFor(std::string_view path);

// The table's columns in table order, each an object with "cid", "name", "type", "notnull",
// "dflt_value", "pk" and, for a column with a foreign key to a catalogue table (other than
// "id" and "is_admin"), "resource": that record type's path.
Json::Value fields(Repository& repository, const Resource& resource);

// The member a listed row of `resource` carries besides its columns: "currency" (the ISO code,
// else the name, of its own currency), "account_currency" (that of its current account), or
// "" for none.
std::string currencyMemberOf(const Resource& resource);

// Reads one record (`id` > 0) or one page of records (`id` == 0) as the user with `role`
// and `userId` may see them. Of the request only `query` is read, and only for a page:
// the filters "from", "to" (dates), "id_account", "id_category", "status", "amount_from",
// "amount_to" (plain decimals, on types holding money) and "q" (rows whose name or
// description contains the text whatever its case; at most longestSearch bytes once
// decoded), then "sort", "page", "page_size". A filter on a column the type lacks is refused.
// A page answers {"items", "page", "page_size", "total", "fields", "writable"}; an owner-scoped
// type adds "readonly", the ids of the page's rows the user may read but not change; an
// account type "bookable", the ids of the page's accounts he may book on; a type whose rows
// name a far end (transfers) "readonly_far_end", the ids among "readonly" that are so only
// because he may not book on the far end, though he may on the row's own account. A type holding
// money (an amount, and a currency of its own or of its current account) adds "totals": one
// {"id_currency", "amount", "count"} per currency of all the rows the filters select, every
// page together, ordered by id_currency. A record answers the row object. Sorting by a text
// column orders it as names sort (ztl::compareNames). A missing or foreign record is
// "not_found" (404); a bad parameter "invalid_input" (422). Never writes.
Json::Value browse(Repository& repository, const Resource& resource, const Request& request,
                   Role role, std::int64_t userId, std::int64_t id);

// The page browse answers for `id` 0, as the JSON text ztl::json writes for it, byte for
// byte; written straight from the statement's rows, as the router answers a listing.
std::string browsePage(Repository& repository, const Resource& resource, const Request& request,
                       Role role, std::int64_t userId);

// The refusals of a write that come before its body is looked at: "forbidden" (403) for a
// type or role that writes nothing, "method" (405) for a method that does not fit `id`,
// "not_found" (404) for a record `id` the writer cannot see. Reads only.
void checkWrite(Repository& repository, const Resource& resource, std::string_view method,
                Role role, std::int64_t userId, std::int64_t id);

// Creates (POST, `id` == 0), changes (PATCH) or deletes (DELETE) one record in one IMMEDIATE
// transaction that is rolled back on every failure, so a refused write leaves nothing behind.
// `body` is the decoded request body of a POST or PATCH (ignored for a DELETE); the checks of
// checkWrite come first. Sets `deleted` exactly when the method is DELETE. Returns the record
// as browse shows it to the writer after the write, or null for a DELETE. Deleting or changing
// the amount, account or currency of an income or expense takes its old posting back from the
// account balance and posts the new one. A current account's currency stays as it is while
// income or expenses are posted to it ("account_has_postings", 409).
//
// Every write of a recorded type (records/history.h) is recorded in the same transaction.
// `origin` says what a write puts back: the history entry it reverts, and for a create the id
// to give the record when no record holds it (else a new one).
struct WriteOrigin {
    std::int64_t reverted = 0;
    std::int64_t keepId = 0;
};
Json::Value writeResource(Repository& repository, const Resource& resource, std::string_view method,
                          Json::Value body, Role role, std::int64_t userId, std::int64_t id,
                          bool& deleted, const WriteOrigin& origin = WriteOrigin{});

// The most bytes the search of a listing ("q") may have: more than anyone types into a
// search field, and few enough that comparing it with every row stays cheap. Beyond it
// "invalid_input" (422).
inline constexpr std::size_t longestSearch = 256;

// The deepest page a listing, a lookup or a history answers: beyond it "invalid_input"
// (422), which also keeps every offset far from overflowing.
inline constexpr std::int64_t lastPage = 1000000;

// The most rows a listing answers in one page ("page_size"); a larger size is
// "invalid_input" (422).
inline constexpr std::int64_t largestPageSize = 100;
// The rows of a listing page when the request names no size.
inline constexpr std::int64_t defaultPageSize = 50;

// The rows of every lookup page but the last.
inline constexpr std::int64_t lookupPageSize = 100;

// One page (1 to lastPage, checked by the caller) of at most lookupPageSize {"id", "label"}
// pairs of the record type `name`, ordered by label as names sort (ztl::compareNames), then id;
// owner-scoped as listings are (records/selection.h). A row of an account type also says
// whether the user may book on that account ("bookable": true or false, records/visibility.h).
// A type the lookups do not answer (Resource::lookups) is
// "not_found" (404); "roles" below role 1 is "forbidden" (403).
Json::Value lookup(Repository& repository, std::string_view name, Role role, std::int64_t userId,
                   std::int64_t page);

// The shares of the account `id` of the account type `resource` (accounts/current, /savings
// or /credit), for its owner or an administrator: {"shares": [{"id_user", "label",
// "may_write"}], in label order, "candidates": [{"id", "label"}], every user but the owner}.
// "not_found" (404) for another type or an account the user does not see; "forbidden" (403)
// for one that is only shared with him.
Json::Value accountShares(Repository& repository, const Resource& resource, Role role,
                          std::int64_t userId, std::int64_t id);

// Replaces the shares of that account by body["shares"], an array of {"id_user": N,
// "may_write": bool}, in one transaction, and answers as accountShares. Beyond its refusals:
// "forbidden" for a role that writes nothing, "invalid_input" (422) for a malformed list, the
// owner or a user named twice, "invalid_reference" (422) for an unknown user. A refusal
// changes nothing.
// The replacement is recorded in the history, as reverting the entry `reverted` when not 0.
Json::Value replaceAccountShares(Repository& repository, const Resource& resource, Role role,
                                 std::int64_t userId, std::int64_t id, const Json::Value& body,
                                 std::int64_t reverted = 0);

// The bookings of the accounts of `kind` ("current", "savings" or "credit"; std::logic_error
// for any other) whose ids the SQL subquery `accounts` selects, as rows (id_account, date,
// amount), the amount signed as it moved the balance: income adds to and expenses take from a
// current account; a transfer takes from its source and adds to its target (direction 'out'
// leaves id_account, 'in' reaches it). These are the rows the balance is posted from; an
// entry without a number for an amount was never posted and is left out. With `since` (an SQL
// expression), only the bookings dated from then on, which the (account, date) indexes find
// without reading the others. With `detail`, each row also says what it is: (id_account,
// kind: "income", "expense" or "transfer", id, name, date, amount).
std::string bookingsOf(std::string_view kind, const std::string& accounts,
                       const std::string& since = "", bool detail = false);

// One page (1 to lastPage, else "invalid_input" 422) of the register of the current or
// savings account `id` of `resource`, newest booking day first: {"items": [{"kind": "income",
// "expense" or "transfer", "id", "date", "name", "amount" signed as it moved the balance,
// "balance" after it, null while the account has no balance}], "total", "page", "page_size",
// "balance", "id_currency"}. "not_found" (404) for another type or an account the user does
// not see. Reads only.
Json::Value accountRegister(Repository& repository, const Resource& resource, Role role,
                            std::int64_t userId, std::int64_t id, std::int64_t page);

// An SQL expression for a readable label of a row of `table` under the alias `alias`: users by
// trimmed display name, else user name, else "User #" and id; countries and currencies by name
// and "(ISO)"; everything else by its name. Shared by the lookups and the exports.
std::string labelFor(std::string_view table, std::string_view alias);

// Refuses `name` as the new display name of user `userId` (0 for a user not stored yet) whose
// stored display name is `stored` (a JSON string, or null for none): it must keep
// checkDisplayName (core/user_name.h), and it must not look like what another user is shown
// as, his display name or, without one, his user name, compared by displayNameKey
// ("display_name_taken", 409). The empty text is no name and names nobody. A name equal to
// `stored` is not checked at all, so that two users who already look alike keep their names
// until one of them changes his, while anything else of theirs can still be changed. Reads
// only; the caller's transaction keeps the answer true until it writes.
void checkDisplayNameFor(Repository& repository, std::int64_t userId, const Json::Value& stored,
                         const std::string& name);

// The bytes a text column of a record may hold at most, as UTF-8: `longestUserName` for a
// user name (a longer one could be stored but never used to sign in), `longestDisplayName`
// for a display name, `longestPersonName` for a first or last name, `longestPassword` for a
// password as typed, 4096 for every other text.
// The record forms are given it through the catalogue and say so at the field.
std::size_t longestText(std::string_view column);

// The largest magnitude a money value or an account balance may have. Amounts are doubles,
// which carry 15 to 17 significant decimal digits: below 10^12 an amount keeps its cents with
// digits to spare, so a balance that many postings moved, and that then takes one back, still
// comes back to the cent. A larger value would swallow the smaller postings made meanwhile.
// Every writer of money (record forms, postings, the import) keeps to it.
inline constexpr double moneyLimit = 1e12;

// True when `value` is a finite number no larger than moneyLimit in magnitude.
bool withinMoneyLimit(double value);

// A JSON string parsed with ztl::integer, or a JSON integer within the signed 64-bit range;
// anything else (real, boolean, null, array, object, too large) is "invalid_input" (422).
std::int64_t number(const Json::Value& value);

// Member `name` of `body` as text, unchanged. Null or missing gives "" unless `required`.
// Otherwise it must be a JSON string of at most `maxBytes` bytes without a NUL byte and, when
// `required`, with a character other than space, tab, CR and LF; else "invalid_input" (422).
std::string stringField(const Json::Value& body, const std::string& name, std::size_t maxBytes,
                        bool required);

// The first row of a query result; no rows is "not_found" (404).
Json::Value single(const Json::Value& rows);

// The earliest and latest accepted points in time, 0001-01-01 00:00:00 and 9999-12-31
// 23:59:59 UTC: every stored day and every period of a report or an export lies between them.
inline constexpr std::int64_t earliestTime = -62135596800;
inline constexpr std::int64_t latestTime = 253402300799;

// True when `t` lies from earliestTime to latestTime.
inline bool withinTimeBounds(std::int64_t t) { return t >= earliestTime && t <= latestTime; }

// "invalid_input" (422) unless withinTimeBounds(t).
void checkTime(std::int64_t t);

// SQL conditions over a stored value (`column`, an SQL expression from the schema): a point
// in time within the bounds, and an amount that is a finite number. A row whose value breaks
// one (text, a blob, null, an infinity another program wrote) is left out of a sum or a list
// rather than making the answer fail.
std::string storedTimeIsValid(const std::string& column);
std::string storedAmountIsFinite(const std::string& column);

// The non-empty conditions joined as " WHERE a AND b"; "" when there are none.
std::string where(const std::vector<std::string>& conditions);

// Query parameter `name` read with ztl::integer ("invalid_input" 422), or `fallback` when
// the request does not carry it.
std::int64_t queryInt(const Request& request, const std::string& name, std::int64_t fallback);

// A response with `status`, "application/json; charset=utf-8" and the compact JSON of `value`.
Response data(const Json::Value& value, int status);

}  // namespace ztl
