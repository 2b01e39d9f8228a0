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
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http.h"
#include "storage/repository.h"

namespace ztl {

// One record type.
struct Resource {
    std::string path;      // path segment after "/api/v1/"; key of the catalogue
    std::string table;     // database table
    std::string labelKey;  // locale key of the type's display name
    // 0: nobody writes; 1: rows of ordinary users, written by roles 1 and 2;
    // 2: managed by administrators, written by role 1 only.
    int access;
    // "id_user": the row belongs to that user; "id_account": the row belongs to the owner of
    // that current account; empty: shared by all users.
    std::string ownerColumn;
    // Only administrators reach the type at all: its pages, its records and its menu entry.
    bool administratorsOnly = false;
};

// Whether a user with `role` reaches the record type at all. The one place that decides it
// for the router, the menu and the lookups.
inline bool reachable(const Resource& resource, int role) {
    return role == 1 || !resource.administratorsOnly;
}

// The 16 record types, in menu and search order.
extern const std::array<Resource, 16> resources;

// The entry whose path equals `path` exactly; Error("not_found", 404) when none does.
const Resource& resourceFor(std::string_view path);

// The table's columns in table order, each an object with "cid", "name", "type", "notnull",
// "dflt_value", "pk" and, for a column with a foreign key to a catalogue table (other than
// "id" and "is_admin"), "resource": that record type's path.
Json::Value fields(Repository& repository, const Resource& resource);

// Reads one record (`id` > 0) or one page of records (`id` == 0) as the user with `role`
// and `userId` may see them. Of the request only `query` is read, and only for a page:
// "from", "to", "id_account", "status", "sort", "page", "page_size". A page answers
// {"items", "page", "page_size", "total", "fields", "writable"}; a record answers the row
// object. A missing or foreign record is "not_found" (404); a bad parameter "invalid_input"
// (422). Never writes.
Json::Value browse(Repository& repository, const Resource& resource, const Request& request,
                   int role, std::int64_t userId, std::int64_t id);

// Turns the request body into a JSON object (JSON or form body), throwing ztl::Error for a
// body it cannot decode. The router supplies its own decoder.
using BodyReader = std::function<Json::Value(const Request& request)>;

// Creates (POST, `id` == 0), changes (PATCH) or deletes (DELETE) one record in one IMMEDIATE
// transaction that is rolled back on every failure, so a refused write leaves nothing behind.
// Of the request only `method` is read; `readBody` is called only for POST and PATCH, after
// the access, method and visibility checks. Sets `deleted` exactly when the method is
// DELETE. Returns the record as browse shows it to the writer after the write, or null for a
// DELETE. Deleting or changing the amount, account or currency of an income or expense takes
// its old posting back from the account balance and posts the new one. A current account's
// currency stays as it is while income or expenses are posted to it ("account_has_postings",
// 409).
Json::Value writeResource(Repository& repository, const Resource& resource, const Request& request,
                          int role, std::int64_t userId, std::int64_t id, bool& deleted,
                          const BodyReader& readBody);

// The deepest page a listing, a lookup or a history answers: beyond it "invalid_input"
// (422), which also keeps every offset far from overflowing.
inline constexpr std::int64_t lastPage = 1000000;

// One page (1 to lastPage, checked by the caller) of at most 100 {"id", "label"} pairs of the
// record type `name`, ordered by label regardless of ASCII case, then id; owner-scoped as
// listings are. A type that is not offered is "not_found" (404); "roles" below role 1 is
// "forbidden" (403).
Json::Value lookup(Repository& repository, std::string_view name, int role, std::int64_t userId,
                   std::int64_t page);

// An SQL expression for a readable label of a row of `table` under the alias `alias`: users by
// trimmed display name, else user name, else "User #" and id; countries and currencies by name
// and "(ISO)"; everything else by its name. Shared by the lookups and the exports.
std::string labelFor(std::string_view table, std::string_view alias);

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

// "invalid_input" (422) unless `t` lies in the years 1 to 9999 (-62135596800 to 253402300799).
void checkTime(std::int64_t t);

// The non-empty conditions joined as " WHERE a AND b"; "" when there are none.
std::string where(const std::vector<std::string>& conditions);

// Query parameter `name` read with ztl::integer ("invalid_input" 422), or `fallback` when
// the request does not carry it.
std::int64_t queryInt(const Request& request, const std::string& name, std::int64_t fallback);

// A response with `status`, "application/json; charset=utf-8" and the compact JSON of `value`.
Response data(const Json::Value& value, int status);

}  // namespace ztl
