// The expense import: a preview that checks the mapping and every row the client read from
// its bank file, and a commit that inserts the rows the user picked in one transaction.
// The server never reads the file itself; rows arrive already split into fields.
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/json.h"
#include "portability/dataset.h"
#include "portability/portability.h"
#include "records/records.h"
#include "storage/repository.h"

namespace ztl {

namespace {

// Bounds one preview. A commit needs no limit of its own, as it cannot pick more rows than its
// preview holds.
constexpr Json::ArrayIndex importRowLimit = 500;
constexpr std::size_t nameLimit = 4096;
constexpr std::size_t sourceIdLimit = 256;
constexpr std::size_t errorLimit = 256;
// Dates are seconds since 1970, so this negative number is a real date; the statement test shows
// it as 00010101000000. Both bounds are themselves accepted.
constexpr std::int64_t earliestDate = -62135596800;
constexpr std::int64_t latestDate = 253402300799;

// Only these members are copied from a client row. A "duplicate" sent along by the client is
// therefore dropped and cannot stand in for the server's own answer.
const char* const rowMembers[] = {"name",      "description", "date", "amount",
                                  "source_id", "currency",    "error"};
const char* const mappingMembers[] = {"id_account", "id_category", "id_currency"};

// JsonCpp does not count a boolean or a text as an integer, so true and "2" are no ids; zero and
// negative numbers fail the second test.
bool isId(const Json::Value& value) { return value.isInt64() && value.asInt64() > 0; }

bool hasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// A text of at most `limit` bytes without a NUL character.
bool cleanText(const Json::Value& value, std::size_t limit) {
    if (!value.isString()) return false;
    std::string text = value.asString();
    return text.size() <= limit && !hasNul(text);
}

// An empty text is blank too, as nothing is found in it. Other kinds of space, such as a
// non-breaking one, count as content.
bool blank(const std::string& text) {
    return text.find_first_not_of(" \n\r\t") == std::string::npos;
}

// Null and the empty text both mean that a row has no error, so a client may send either.
bool emptyError(const Json::Value& error) {
    return error.isNull() || (error.isString() && error.asString().empty());
}

// Every field of an import row by the rules, in the order name, description, source id,
// date, amount.
bool validRow(const Json::Value& row) {
    // The name is required and must hold more than white space; description and source id may be
    // null. Each type is tested before the value is read, because JsonCpp throws when, for
    // example, a text is read as a number.
    const Json::Value& name = row["name"];
    if (!cleanText(name, nameLimit) || blank(name.asString())) return false;
    const Json::Value& description = row["description"];
    if (!description.isNull() && !cleanText(description, nameLimit)) return false;
    const Json::Value& sourceId = row["source_id"];
    if (!sourceId.isNull() && !cleanText(sourceId, sourceIdLimit)) return false;
    const Json::Value& date = row["date"];
    if (!date.isInt64() || date.asInt64() < earliestDate || date.asInt64() > latestDate)
        return false;
    const Json::Value& amount = row["amount"];
    if (!amount.isNumeric() || amount.isBool()) return false;
    // An expense is stored as a positive amount, so 0 and refunds such as -5 are refused, while
    // moneyLimit itself still passes.
    double value = amount.asDouble();
    return std::isfinite(value) && value > 0 && value <= moneyLimit;
}

}  // namespace

// Checks that the chosen account, currency and category exist and fit together, and returns the
// ISO code that the rows are compared with. Preview and commit both call it, because the account
// may change between the two.
Json::Value validateMapping(Repository& repository, const Json::Value& mapping, int role,
                            std::int64_t userId) {
    for (const char* member : mappingMembers)
        require(mapping.isObject() && isId(mapping[member]), "invalid_input");
    // Role 1 may use any account, others only their own. A foreign account gives the same
    // invalid_reference as a missing one, so the answer does not reveal that it exists.
    Json::Value accounts = repository.query(
        "SELECT id_currency,amount FROM ztl_accounts_current WHERE id=? AND (?=1 OR id_user=?)",
        {mapping["id_account"], role, Json::Int64(userId)});
    require(!accounts.empty(), "invalid_reference");
    require(accounts[0]["id_currency"].isInt64() &&
                accounts[0]["id_currency"].asInt64() == mapping["id_currency"].asInt64(),
            "posting_currency_mismatch");
    // An account without an amount has no balance to post against and cannot take an import.
    require(!accounts[0]["amount"].isNull(), "opening_balance_required");
    Json::Value currencies =
        repository.query("SELECT iso FROM ztl_currencies WHERE id=?", {mapping["id_currency"]});
    require(!currencies.empty(), "invalid_reference");
    require(
        !repository
             .query("SELECT id FROM ztl_expenses_categories WHERE id=?", {mapping["id_category"]})
             .empty(),
        "invalid_reference");
    return currencies[0]["iso"];
}

// Compares account, currency, date, amount and name exactly. Category and description are left
// out, so the same payment filed under another category still counts as a duplicate.
bool duplicateExpense(Repository& repository, const Json::Value& mapping, const Json::Value& row) {
    return !repository
                .query(
                    "SELECT id FROM ztl_expenses WHERE id_account=? AND id_currency=? AND "
                    "date=? AND amount=? AND name=? LIMIT 1",
                    {mapping["id_account"], mapping["id_currency"], row["date"], row["amount"],
                     row["name"]})
                .empty();
}

// Writes nothing. A malformed request throws, while a fault within a row is noted in that row, so
// that one bad line does not hide the others from the user.
Json::Value previewExpenses(Repository& repository, const Json::Value& input, int role,
                            std::int64_t userId) {
    require(input.isObject() && input["dataset"] == Json::Value("expenses"), "expense_target");
    Json::Value expected = validateMapping(repository, input, role, userId);
    const Json::Value& rows = input["rows"];
    require(rows.isArray() && !rows.empty() && rows.size() <= importRowLimit, "import_limit");

    Json::Value result(Json::objectValue);
    // The ids are carried into the result because duplicateExpense and commitExpenses read the
    // mapping from there.
    for (const char* member : mappingMembers) result[member] = input[member];
    result["rows"] = Json::Value(Json::arrayValue);
    std::set<std::string> fingerprints;
    std::set<std::string> sourceIds;
    for (const Json::Value& entry : rows) {
        require(entry.isObject(), "invalid_input");
        Json::Value row(Json::objectValue);
        for (const char* member : rowMembers) row[member] = entry[member];
        if (!row["error"].isNull() && !cleanText(row["error"], errorLimit))
            row["error"] = "invalid_input";
        // An error reported by the client is kept as it is, and such a row is not checked further.
        if (emptyError(row["error"])) {
            // A row that names no currency is accepted as being in the account's currency; one
            // that names another code is refused.
            if (!validRow(row))
                row["error"] = "invalid_expense";
            else if (!row["currency"].isNull() && row["currency"] != expected)
                row["error"] = "currency_mismatch";
        }
        // Asked again because the block above may just have set an error. Faulty rows stay out of
        // both sets, so they cannot turn a later good row into a duplicate.
        if (emptyError(row["error"])) {
            // Written as JSON, the quoting keeps the fields apart, and asDouble gives 5 and 5.0
            // the same print. Account and currency are the same for the whole batch and need no
            // place in it.
            Json::Value print(Json::arrayValue);
            print.append(row["name"]);
            print.append(row["date"]);
            print.append(row["amount"].asDouble());
            // Stored before the source id is looked at, so the print is remembered even for a row
            // that is a duplicate by its id.
            bool newPrint = fingerprints.insert(json(print)).second;
            // A source id seen before, then a fingerprint seen before, then the ledger: a row
            // with a new source id that the ledger already holds (the same file imported
            // twice) is still a duplicate.
            const Json::Value& sourceId = row["source_id"];
            bool seenId = sourceId.isString() && !sourceId.asString().empty() &&
                          !sourceIds.insert(sourceId.asString()).second;
            bool duplicate = seenId || !newPrint || duplicateExpense(repository, result, row);
            row["duplicate"] = duplicate;
        }
        // Faulty rows are kept in their place, because commitExpenses picks rows by their index in
        // this list.
        result["rows"].append(row);
    }
    return result;
}

// The rows here are indexes into the preview, not expenses. All of them are checked before the
// first insert, and a refusal throws before commit is reached.
Json::Value commitExpenses(Repository& repository, const Json::Value& preview,
                           const Json::Value& rows, int role, std::int64_t userId) {
    const Json::Value& previewRows = preview["rows"];
    require(rows.isArray() && !rows.empty() && rows.size() <= previewRows.size(), "invalid_input");
    Transaction transaction(repository);
    // Runs inside the transaction, together with the inserts that depend on it.
    Json::Value expected = validateMapping(repository, preview, role, userId);
    std::set<Json::ArrayIndex> chosen;
    for (const Json::Value& entry : rows) {
        require(entry.isUInt64() && !entry.isBool() && entry.asUInt64() < previewRows.size(),
                "invalid_input");
        auto index = static_cast<Json::ArrayIndex>(entry.asUInt64());
        // Naming an index twice would post the same expense twice, so it is refused instead of
        // ignored.
        require(chosen.insert(index).second, "invalid_input");
        const Json::Value& row = previewRows[index];
        require(emptyError(row["error"]), "invalid_expense");
        // The currency's code no longer matches the one the row was previewed with, so the preview
        // is out of date.
        if (!row["currency"].isNull() && row["currency"] != expected)
            throw Error("preview_needed", 409);
        // The preview called this row new, but the ledger holds it by now. A row already marked as
        // duplicate may still be picked. Checking ahead of the inserts matters for equal rows 0
        // and 1, the second one marked: picked as [1,0] and inserted at once, row 1 would make row
        // 0 look like a late duplicate.
        if (!row["duplicate"].asBool() && duplicateExpense(repository, preview, row))
            throw Error("preview_needed", 409);
    }
    // The set is sorted, so rows go in by preview order whatever the order of the picks: [3,1]
    // inserts row 1 and then row 3.
    for (Json::ArrayIndex index : chosen) {
        const Json::Value& row = previewRows[index];
        // The source id is not stored, so a later import can recognise these rows only by the
        // fields duplicateExpense compares.
        repository.execute(
            "INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,date,amount,"
            "description) VALUES(?,?,?,?,?,?,?)",
            {preview["id_account"], preview["id_currency"], preview["id_category"], row["name"],
             row["date"], row["amount"], row["description"]});
    }
    transaction.commit();
    Json::Value result(Json::objectValue);
    result["imported"] = Json::UInt(chosen.size());
    // Counts the preview rows that were not picked, faulty ones included: 7 picked of 10 gives 3.
    result["skipped"] = Json::UInt(previewRows.size() - chosen.size());
    // Always zero, since a failing row throws and ends the whole import before this point.
    result["failed"] = 0;
    return result;
}

}  // namespace ztl
