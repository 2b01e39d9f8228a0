// The exchange layer: the files the household trades with other programs and with people.
// The export writes a dataset as CSV, as an XLSX or ODS workbook or, for income and
// expenses, as a QIF/OFX/QFX bank statement, each either for programs or for people; the
// import previews and commits expenses and income the browser read from a bank's file,
// with the household's category rules. This header is the layer's face: what the
// application calls. Inside it, exchange/export.h names the formats and the datasets written
// as statements; csv.h, people.h, statement_format.h and spreadsheet.h are the encoders,
// pure functions over rows and values that the export fuzz target drives directly.
//
// Ownership: everything runs on the caller's repository and keeps no state between calls;
// what a call gives back (a Response, a JSON value) belongs to the caller, and an
// ExportLanguage's texts stay the caller's. The rows come through the records layer's
// selection (records/selection.h) under its row ceiling (records/limited_rows.h), and the
// rights are those of records/visibility.h.
//
// Threads: one at a time, the holder of the application's request mutex. Everything reads,
// except the import's commit (commitExpenses) and the rules' writes (writeImportRule), each
// in one transaction of its own. SQL is built from fixed fragments and catalogue names;
// every request value is a bound parameter. Expected failures are ztl::Error with the code
// and status the router answers with.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/http.h"
#include "core/role.h"
#include "exchange/export.h"
#include "storage/repository.h"

namespace ztl {

// --- import of expenses and income ---
// A preview request names its dataset: "expenses" (mapped to an account, a category and the
// account's currency) or "income" (an account and its currency; income has no category).
// The preview of income says so in its member "dataset"; that of expenses names none.
// The most rows one preview takes ("import_limit" beyond it).
inline constexpr std::size_t importRowLimit = 500;

// The largest request body the preview endpoint reads (1 MiB); the HTTP front end refuses a
// longer one before it reaches the preview.
inline constexpr std::int64_t importPreviewLimit = 1048576;

// Checks "id_account", "id_category" and "id_currency" of `mapping` (a preview request or a
// stored preview) against the database and gives the mapped currency's ISO code (null when
// it has none); for income "id_account" and "id_currency", and a category is refused.
// Refusals: "invalid_input", "invalid_reference", "posting_currency_mismatch",
// "opening_balance_required" (all 422).
Json::Value validateMapping(Repository& repository, const Json::Value& mapping, Role role,
                            std::int64_t userId);

// True when the mapping's account already holds an expense in the mapping's currency with
// the row's date, amount and name (exact comparison).
bool duplicateExpense(Repository& repository, const Json::Value& mapping, const Json::Value& row);

// The preview of an import request: the mapping and every row, checked, in request order.
// Row problems are reported in the row's "error"; rows without one carry "duplicate", found
// against the account's entries of the same dataset. Two switches of the request ask for
// more, each a boolean, and the answer is as it always was without them:
//   "rules" (expenses only): every row gets "id_category", the category of the household's
//     import rule its name matches (CategoryRules) or else the mapping's, and "rule", that
//     rule as {"id", "payee"} or null;
//   "possible_duplicates": every row without an error gets "possible_duplicate": null, or,
//     for a row that is no duplicate, the entry of the account on the same UTC day with the
//     same amount that it may be ({"id", "name", "date", "amount"}, among the entries the
//     user sees, each entry named for one row at most).
// Refusals: "expense_target", "import_limit", those of validateMapping and "invalid_input"
// for a switch that is no boolean or "rules" sent for income (422).
Json::Value previewExpenses(Repository& repository, const Json::Value& input, Role role,
                            std::int64_t userId);

// Inserts the preview rows at the indices `rows` into the preview's dataset in one immediate
// transaction, in ascending index order, after checking the mapping again. An expense is
// posted with its own category: `categories`, when not null, is an array parallel to `rows`
// whose entry names the row's category (null keeps the preview's), else the row's
// "id_category" from the preview, else the mapping's. Gives {"imported", "skipped",
// "failed"}. Refusals roll everything back: "invalid_input" (also for categories of another
// length, or sent for income), "invalid_expense" (422, for an income row too),
// "invalid_reference" (422) for a category that does not exist and "preview_needed" (409)
// when the ledger or the mapping changed since the preview.
Json::Value commitExpenses(Repository& repository, const Json::Value& preview,
                           const Json::Value& rows, Role role, std::int64_t userId,
                           const Json::Value& categories = Json::Value());

// The import's category rules, "payee contains `payee` → category `id_category`": the
// household's, like the categories. Every role that may import reads and writes all of them;
// any other is "forbidden" (403).
// importRules answers {"items": [{"id", "payee", "id_category", "category" (its name)}]},
// ordered by payee as names sort, then id.
Json::Value importRules(Repository& repository, Role role);

// Creates (POST, `id` 0, with "payee" and "id_category"), changes (PATCH, with either or
// both) or deletes (DELETE) the rule `id` in one transaction, and answers the rule as listed
// (null for DELETE). "payee" is kept without the spaces around it. Refusals change nothing:
// "method" (405) for a method that does not fit `id`, "not_found" (404) for no rule `id`,
// "invalid_input" (422) for another member, a payee that is empty, longer than the listings'
// search or holds a NUL character, or a category that is no id; "invalid_reference" (422)
// for a category that does not exist; "import_rule_exists" (409) when another rule's payee
// folds to the same text.
Json::Value writeImportRule(Repository& repository, std::string_view method,
                            const Json::Value& body, Role role, std::int64_t id);
// --- end of the import ---

// The language a file for people is written in: the locale id ("de_DE") and its texts
// (flattened keys over en_US), owned by the caller. Files for programs never read it.
struct ExportLanguage {
    std::string id = "en_US";
    const std::map<std::string, std::string>* texts = nullptr;  // null: no texts at all
};

// The export of the dataset a request object names: the preview (download false) as JSON
// or the file (CSV, XLSX, ODS, or a QIF/OFX/QFX bank statement for income and expenses),
// over the rows the user with `role` and `userId` may read. Refusals are ztl::Error with
// the codes of the export ("invalid_input", "export_format", "export_transaction_dataset",
// "export_fixed_columns", "narrow_filters", ...); nothing is written.
// A request with "audience": "people" gets a CSV or workbook for people in `language`: the
// columns of the table in its order, each reference by its label, the ids only with "ids":
// true; titles, days, amounts and status names as that language writes them. Its preview
// adds "titles" (column name to title, for every offered column) and "shown" (the preview's
// rows as the file writes their cells). Without "audience" (or with "programs") the answer
// is the file for programs, the same bytes as before either member existed.
Response exportData(Repository& repository, const Json::Value& input, bool download, Role role,
                    std::int64_t userId, const ExportLanguage& language = {});

}  // namespace ztl
