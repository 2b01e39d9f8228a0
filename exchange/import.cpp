// The import of expenses and income: a preview that checks the mapping and every row the
// client read from its bank file, and a commit that inserts the rows the user picked in one
// transaction. The server never reads the file itself; rows arrive already split into
// fields. Both datasets share every rule but what they are mapped to, which table they are
// checked against for duplicates and which one they are written into.
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/json.h"
#include "exchange/exchange.h"
#include "exchange/import_rules.h"
#include "records/history.h"
#include "records/limited_rows.h"
#include "records/postings.h"
#include "records/records.h"
#include "records/visibility.h"
#include "storage/repository.h"

namespace ztl {

namespace {

constexpr std::size_t sourceIdLimit = 256;
constexpr std::size_t errorLimit = 256;
constexpr std::int64_t daySeconds = 86400;

const char* const rowMembers[] = {"name",      "description", "date", "amount",
                                  "source_id", "currency",    "error"};

// What the rows of one dataset become.
struct ImportTarget {
    const char* resource;  // the record type the rows are inserted as
    // The ids of the preview request, checked in this order and copied into the preview.
    std::vector<const char*> mappingMembers;
    // The ids of the mapping that are stored with every row.
    std::vector<const char*> storedMembers;
    // A row already in the ledger, bound with the mapping's `duplicateMembers`, then the
    // row's date, amount and name.
    const char* duplicateQuery;
    std::vector<const char*> duplicateMembers;
    // The account's entries of one day with one amount, under the alias "e" joined to its
    // account "a", bound with the same mapping members, then the day's first second, the next
    // day's and the amount; the visibility condition is appended.
    const char* sameDayQuery;
};

const ImportTarget expenseTarget{
    "expenses",
    {"id_account", "id_category", "id_currency"},
    {"id_account", "id_category", "id_currency"},
    "SELECT id FROM ztl_expenses WHERE id_account=? AND id_currency=? AND date=? AND amount=? "
    "AND name=? LIMIT 1",
    {"id_account", "id_currency"},
    "SELECT e.id,e.name,e.date,e.amount FROM ztl_expenses e JOIN ztl_accounts_current a ON "
    "a.id=e.id_account WHERE e.id_account=? AND e.id_currency=? AND e.date>=? AND e.date<? AND "
    "e.amount=?",
};

// Income has no category and no currency of its own: it takes its account's, which the
// mapping's currency must be.
const ImportTarget incomeTarget{
    "income",
    {"id_account", "id_currency"},
    {"id_account"},
    "SELECT id FROM ztl_income WHERE id_account=? AND date=? AND amount=? AND name=? LIMIT 1",
    {"id_account"},
    "SELECT e.id,e.name,e.date,e.amount FROM ztl_income e JOIN ztl_accounts_current a ON "
    "a.id=e.id_account WHERE e.id_account=? AND e.date>=? AND e.date<? AND e.amount=?",
};

// The dataset a preview request or a stored preview names. A stored expense preview names
// none: its answer is kept as it always was.
const ImportTarget& targetOf(const Json::Value& mapping) {
    return mapping.isObject() && mapping["dataset"] == Json::Value("income") ? incomeTarget
                                                                             : expenseTarget;
}

bool isId(const Json::Value& value) { return value.isInt64() && value.asInt64() > 0; }

bool hasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// A text of at most `limit` bytes without a NUL character.
bool cleanText(const Json::Value& value, std::size_t limit) {
    if (!value.isString()) return false;
    std::string text = value.asString();
    return text.size() <= limit && !hasNul(text);
}

bool blank(const std::string& text) {
    return text.find_first_not_of(" \n\r\t") == std::string::npos;
}

bool emptyError(const Json::Value& error) {
    return error.isNull() || (error.isString() && error.asString().empty());
}

// Every field of an import row by the rules, in the order name, description, source id,
// date, amount.
bool validRow(const Json::Value& row) {
    const Json::Value& name = row["name"];
    if (!cleanText(name, longestText("name")) || blank(name.asString())) return false;
    const Json::Value& description = row["description"];
    if (!description.isNull() && !cleanText(description, longestText("description"))) return false;
    const Json::Value& sourceId = row["source_id"];
    if (!sourceId.isNull() && !cleanText(sourceId, sourceIdLimit)) return false;
    const Json::Value& date = row["date"];
    if (!date.isInt64() || !withinTimeBounds(date.asInt64())) return false;
    const Json::Value& amount = row["amount"];
    if (!amount.isNumeric() || amount.isBool()) return false;
    double value = amount.asDouble();
    return std::isfinite(value) && value > 0 && value <= moneyLimit;
}

// The id of an entry of `target` on the mapping's account with the row's date, amount and
// name (exact comparison), in the mapping's currency where the entry has one; null for none.
Json::Value duplicateEntry(Repository& repository, const ImportTarget& target,
                           const Json::Value& mapping, const Json::Value& row) {
    std::vector<Json::Value> params;
    for (const char* member : target.duplicateMembers) params.push_back(mapping[member]);
    for (const char* member : {"date", "amount", "name"}) params.push_back(row[member]);
    Json::Value found = repository.query(target.duplicateQuery, params);
    return found.empty() ? Json::Value() : found[0]["id"];
}

// The first second of the UTC day that holds `date`.
std::int64_t dayOf(std::int64_t date) {
    std::int64_t start = date - date % daySeconds;
    return date % daySeconds < 0 ? start - daySeconds : start;
}

// An entry the row may already be, booked by hand or read from another file: the account's
// first entry of `target` on the row's day with the row's amount that no earlier row of the
// preview claimed, among the rows the user sees. {"id", "name", "date", "amount"}, or null.
// The entry found is claimed, so that two withdrawals of the same sum on one day point at
// two entries, or the second at none.
Json::Value sameDayEntry(Repository& repository, const ImportTarget& target,
                         const Json::Value& mapping, const Json::Value& row,
                         const AccountCondition& visible, std::set<std::int64_t>& claimed) {
    std::vector<Json::Value> params;
    for (const char* member : target.duplicateMembers) params.push_back(mapping[member]);
    const std::int64_t day = dayOf(row["date"].asInt64());
    params.push_back(Json::Int64(day));
    params.push_back(Json::Int64(day + daySeconds));
    params.push_back(row["amount"]);
    params.insert(params.end(), visible.params.begin(), visible.params.end());
    const std::string sql = std::string(target.sameDayQuery) +
                            (visible.everything() ? "" : " AND " + visible.sql) +
                            " ORDER BY e.date,e.id";
    for (const Json::Value& entry : repository.query(sql, params))
        if (claimed.insert(entry["id"].asInt64()).second) return entry;
    return Json::Value();
}

// A switch of the preview request that asks for more than the preview always says: absent
// or false is off; anything but a boolean is "invalid_input".
bool requested(const Json::Value& input, const char* member) {
    if (!input.isMember(member)) return false;
    require(input[member].isBool(), errors::invalidInput);
    return input[member].asBool();
}

// The category each chosen row is posted with, by preview row index: the one the commit
// names for it (`categories`, parallel to the commit list, null entries keeping the
// preview's), else the one the preview gave the row, else the mapping's. Every one must
// still exist. Income has none: a commit of income that names categories is
// "invalid_input".
std::map<Json::ArrayIndex, Json::Value> postedCategories(Repository& repository,
                                                         const Json::Value& preview,
                                                         const Json::Value& rows,
                                                         const Json::Value& categories) {
    std::map<Json::ArrayIndex, Json::Value> posted;
    if (&targetOf(preview) == &incomeTarget) {
        require(categories.isNull(), errors::invalidInput);
        return posted;
    }
    require(categories.isNull() || (categories.isArray() && categories.size() == rows.size()),
            errors::invalidInput);
    std::set<std::int64_t> checked{preview["id_category"].asInt64()};
    for (Json::ArrayIndex k = 0; k < rows.size(); ++k) {
        const auto index = static_cast<Json::ArrayIndex>(rows[k].asUInt64());
        const Json::Value& row = preview["rows"][index];
        Json::Value category = categories.isNull() ? Json::Value() : categories[k];
        require(category.isNull() || isId(category), errors::invalidInput);
        if (category.isNull())
            category = isId(row["id_category"]) ? row["id_category"] : preview["id_category"];
        if (checked.insert(category.asInt64()).second)
            require(
                !repository.query("SELECT id FROM ztl_expenses_categories WHERE id=?", {category})
                     .empty(),
                errors::invalidReference);
        posted[index] = category;
    }
    return posted;
}

}  // namespace

Json::Value validateMapping(Repository& repository, const Json::Value& mapping, Role role,
                            std::int64_t userId) {
    const ImportTarget& target = targetOf(mapping);
    for (const char* member : target.mappingMembers)
        require(mapping.isObject() && isId(mapping[member]), errors::invalidInput);
    // Income has no category: one sent with it was meant for expenses.
    if (&target == &incomeTarget) require(!mapping.isMember("id_category"), errors::invalidInput);
    // Only into an account the user may book on: one he does not see is no reference of his,
    // one he only reads is refused as every booking on it is.
    const AccountAccess access = AccountRights(repository, role, userId)
                                     .access("ztl_accounts_current", mapping["id_account"]);
    require(access != AccountAccess::none, errors::invalidReference);
    require(access == AccountAccess::write, errors::forbidden);
    Json::Value accounts = repository.query(
        "SELECT id_currency,amount FROM ztl_accounts_current WHERE id=?", {mapping["id_account"]});
    require(accounts[0]["id_currency"].isInt64() &&
                accounts[0]["id_currency"].asInt64() == mapping["id_currency"].asInt64(),
            errors::postingCurrencyMismatch);
    require(!accounts[0]["amount"].isNull(), errors::openingBalanceRequired);
    Json::Value currencies =
        repository.query("SELECT iso FROM ztl_currencies WHERE id=?", {mapping["id_currency"]});
    require(!currencies.empty(), errors::invalidReference);
    if (&target == &expenseTarget)
        require(!repository
                     .query("SELECT id FROM ztl_expenses_categories WHERE id=?",
                            {mapping["id_category"]})
                     .empty(),
                errors::invalidReference);
    return currencies[0]["iso"];
}

bool duplicateExpense(Repository& repository, const Json::Value& mapping, const Json::Value& row) {
    return !duplicateEntry(repository, expenseTarget, mapping, row).isNull();
}

Json::Value previewExpenses(Repository& repository, const Json::Value& input, Role role,
                            std::int64_t userId) {
    require(input.isObject() && (input["dataset"] == Json::Value("expenses") ||
                                 input["dataset"] == Json::Value("income")),
            errors::expenseTarget);
    const ImportTarget& target = targetOf(input);
    Json::Value expected = validateMapping(repository, input, role, userId);
    // Income has no category for a rule to choose.
    if (&target == &incomeTarget) require(!input.isMember("rules"), errors::invalidInput);
    const bool applyRules = requested(input, "rules");
    const bool possibleDuplicates = requested(input, "possible_duplicates");
    const Json::Value& rows = input["rows"];
    require(rows.isArray() && !rows.empty() && rows.size() <= importRowLimit, errors::importLimit);
    const CategoryRules rules = applyRules ? CategoryRules(repository) : CategoryRules();
    // The entries it may be are those the user reads, chosen as every listing chooses them.
    const AccountCondition visible =
        visibleRows(role, userId, "ztl_accounts_current", "e", "id_account");
    std::set<std::int64_t> claimed;

    Json::Value result(Json::objectValue);
    // The stored preview says what it imports; an expense preview answers as it always did.
    if (&target == &incomeTarget) result["dataset"] = "income";
    for (const char* member : target.mappingMembers) result[member] = input[member];
    result["rows"] = Json::Value(Json::arrayValue);
    std::set<std::string> fingerprints;
    std::set<std::string> sourceIds;
    for (const Json::Value& entry : rows) {
        require(entry.isObject(), errors::invalidInput);
        Json::Value row(Json::objectValue);
        for (const char* member : rowMembers) row[member] = entry[member];
        if (applyRules) {
            const Json::Value rule = rules.match(row["name"]);
            row["id_category"] = rule.isNull() ? input["id_category"] : rule["id_category"];
            row["rule"] = Json::Value();
            if (!rule.isNull()) {
                row["rule"]["id"] = rule["id"];
                row["rule"]["payee"] = rule["payee"];
            }
        }
        if (!row["error"].isNull() && !cleanText(row["error"], errorLimit))
            row["error"] = "invalid_input";
        if (emptyError(row["error"])) {
            if (!validRow(row))
                row["error"] = "invalid_expense";
            else if (!row["currency"].isNull() && row["currency"] != expected)
                row["error"] = "currency_mismatch";
        }
        if (emptyError(row["error"])) {
            Json::Value print(Json::arrayValue);
            print.append(row["name"]);
            print.append(row["date"]);
            print.append(row["amount"].asDouble());
            bool newPrint = fingerprints.insert(json(print)).second;
            // A source id seen before, then a fingerprint seen before, then the ledger: a row
            // with a new source id that the ledger already holds (the same file imported
            // twice) is still a duplicate.
            const Json::Value& sourceId = row["source_id"];
            bool seenId = sourceId.isString() && !sourceId.asString().empty() &&
                          !sourceIds.insert(sourceId.asString()).second;
            bool duplicate = seenId || !newPrint;
            if (!duplicate) {
                const Json::Value found = duplicateEntry(repository, target, result, row);
                duplicate = !found.isNull();
                if (duplicate) claimed.insert(found.asInt64());
            }
            row["duplicate"] = duplicate;
            if (possibleDuplicates)
                row["possible_duplicate"] =
                    duplicate ? Json::Value()
                              : sameDayEntry(repository, target, result, row, visible, claimed);
        }
        result["rows"].append(row);
    }
    return result;
}

Json::Value commitExpenses(Repository& repository, const Json::Value& preview,
                           const Json::Value& rows, Role role, std::int64_t userId,
                           const Json::Value& categories) {
    const Json::Value& previewRows = preview["rows"];
    require(rows.isArray() && !rows.empty() && rows.size() <= previewRows.size(),
            errors::invalidInput);
    const ImportTarget& target = targetOf(preview);
    Transaction transaction(repository);
    Json::Value expected = validateMapping(repository, preview, role, userId);
    std::set<Json::ArrayIndex> chosen;
    for (const Json::Value& entry : rows) {
        require(entry.isUInt64() && !entry.isBool() && entry.asUInt64() < previewRows.size(),
                errors::invalidInput);
        auto index = static_cast<Json::ArrayIndex>(entry.asUInt64());
        require(chosen.insert(index).second, errors::invalidInput);
        const Json::Value& row = previewRows[index];
        require(emptyError(row["error"]), errors::invalidExpense);
        if (!row["currency"].isNull() && row["currency"] != expected)
            throw Error(errors::previewNeeded);
        if (!row["duplicate"].asBool() &&
            !duplicateEntry(repository, target, preview, row).isNull())
            throw Error(errors::previewNeeded);
    }
    const auto posted = postedCategories(repository, preview, rows, categories);
    // The same insert as the record forms', so every row meets the same posting checks; a
    // refused row rolls the whole import back.
    const Resource& resource = resourceFor(target.resource);
    for (Json::ArrayIndex index : chosen) {
        const Json::Value& row = previewRows[index];
        Json::Value entry(Json::objectValue);
        for (const char* member : target.storedMembers) entry[member] = preview[member];
        if (const auto category = posted.find(index); category != posted.end())
            entry["id_category"] = category->second;
        for (const char* member : {"name", "date", "amount", "description"})
            entry[member] = row[member];
        ChangeRecorder(repository, resource, 0)
            .recorded(userId, insertEntry(repository, resource, entry), 0);
    }
    transaction.commit();
    Json::Value result(Json::objectValue);
    result["imported"] = Json::UInt(chosen.size());
    result["skipped"] = Json::UInt(previewRows.size() - chosen.size());
    result["failed"] = 0;
    return result;
}

}  // namespace ztl
