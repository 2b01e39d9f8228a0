// ztl::Error: the one exception for expected failures, and the registry of every kind of
// them.
//
// Its what() text is a stable snake_case code ("invalid_input", "constraint", ...)
// and `status` the HTTP status it maps to. Codes never change meaning: the router
// turns them into answers and the browser into localised texts ("errors." + code in the
// locale files). Every expected failure is raised from one entry of `errors`, so a code
// and its status are paired in one place; one code may answer with more than one status
// (an undecodable body is 400, a refused value 422), each pairing its own entry.
// Internal failures use the standard exceptions instead.
#pragma once

#include <stdexcept>
#include <string>

namespace ztl {

// One kind of expected failure.
struct ErrorKind {
    const char* code;
    int status;
};

namespace errors {

inline constexpr ErrorKind invalidInput{"invalid_input", 422};
inline constexpr ErrorKind undecodableInput{"invalid_input", 400};
inline constexpr ErrorKind unsupportedMediaType{"invalid_input", 415};
inline constexpr ErrorKind notFound{"not_found", 404};
inline constexpr ErrorKind method{"method", 405};
inline constexpr ErrorKind forbidden{"forbidden", 403};
inline constexpr ErrorKind csrf{"csrf", 403};
inline constexpr ErrorKind unauthorized{"unauthorized", 401};
inline constexpr ErrorKind loginFailed{"login_failed", 401};
inline constexpr ErrorKind rateLimit{"rate_limit", 429};
inline constexpr ErrorKind passwordLength{"password_length", 422};
inline constexpr ErrorKind currentPassword{"current_password", 422};
inline constexpr ErrorKind selfAdmin{"self_admin", 409};
inline constexpr ErrorKind constraint{"constraint", 409};
inline constexpr ErrorKind invalidReference{"invalid_reference", 422};
inline constexpr ErrorKind invalidBalance{"invalid_balance", 422};
inline constexpr ErrorKind postingAmountRequired{"posting_amount_required", 422};
inline constexpr ErrorKind postingCurrencyMismatch{"posting_currency_mismatch", 422};
inline constexpr ErrorKind openingBalanceRequired{"opening_balance_required", 422};
inline constexpr ErrorKind accountHasPostings{"account_has_postings", 409};
inline constexpr ErrorKind previewNeeded{"preview_needed", 409};
inline constexpr ErrorKind narrowFilters{"narrow_filters", 422};
inline constexpr ErrorKind spreadsheetText{"spreadsheet_text", 422};
inline constexpr ErrorKind spreadsheetNumber{"spreadsheet_number", 422};
inline constexpr ErrorKind invalidBackup{"invalid_backup", 422};
inline constexpr ErrorKind backupLimit{"backup_limit", 413};
inline constexpr ErrorKind busy{"busy", 503};
inline constexpr ErrorKind expenseTarget{"expense_target", 422};
inline constexpr ErrorKind importLimit{"import_limit", 422};
inline constexpr ErrorKind invalidExpense{"invalid_expense", 422};
inline constexpr ErrorKind exportFormat{"export_format", 422};
inline constexpr ErrorKind exportTransactionDataset{"export_transaction_dataset", 422};
inline constexpr ErrorKind exportFixedColumns{"export_fixed_columns", 422};
inline constexpr ErrorKind exportNoTransactions{"export_no_transactions", 422};
inline constexpr ErrorKind exportSingleScope{"export_single_scope", 422};
inline constexpr ErrorKind exportIncompleteTransactions{"export_incomplete_transactions", 422};
inline constexpr ErrorKind currencyMissing{"currency_missing", 422};
inline constexpr ErrorKind importRuleExists{"import_rule_exists", 409};
inline constexpr ErrorKind displayNameBlank{"display_name_blank", 422};
inline constexpr ErrorKind displayNameInvisible{"display_name_invisible", 422};
inline constexpr ErrorKind displayNameDirection{"display_name_direction", 422};
inline constexpr ErrorKind displayNameTaken{"display_name_taken", 409};
inline constexpr ErrorKind restoreAccountMissing{"restore_account_missing", 409};
inline constexpr ErrorKind undoSuperseded{"undo_superseded", 409};
// The front end's own refusals of a request whose framing it does not take, and those the
// HTTP library makes before the front end sees the request.
inline constexpr ErrorKind invalidHost{"invalid_host", 403};
inline constexpr ErrorKind fixedLength{"fixed_length", 400};
inline constexpr ErrorKind invalidLength{"invalid_length", 400};
inline constexpr ErrorKind incompleteBody{"incomplete_body", 400};
inline constexpr ErrorKind bodyLimit{"body_limit", 413};
inline constexpr ErrorKind invalidRequest{"invalid_request", 400};
inline constexpr ErrorKind targetLimit{"target_limit", 414};
inline constexpr ErrorKind headerLimit{"header_limit", 431};
inline constexpr ErrorKind httpVersion{"http_version", 505};
inline constexpr ErrorKind internal{"internal", 500};

// Every entry above, for the checks that each has its text and its status phrase.
inline constexpr ErrorKind all[] = {
    invalidInput,
    undecodableInput,
    unsupportedMediaType,
    notFound,
    method,
    forbidden,
    csrf,
    unauthorized,
    loginFailed,
    rateLimit,
    passwordLength,
    currentPassword,
    selfAdmin,
    constraint,
    invalidReference,
    invalidBalance,
    postingAmountRequired,
    postingCurrencyMismatch,
    openingBalanceRequired,
    accountHasPostings,
    previewNeeded,
    narrowFilters,
    spreadsheetText,
    spreadsheetNumber,
    invalidBackup,
    backupLimit,
    busy,
    expenseTarget,
    importLimit,
    invalidExpense,
    exportFormat,
    exportTransactionDataset,
    exportFixedColumns,
    exportNoTransactions,
    exportSingleScope,
    exportIncompleteTransactions,
    currencyMissing,
    importRuleExists,
    displayNameBlank,
    displayNameInvisible,
    displayNameDirection,
    displayNameTaken,
    restoreAccountMissing,
    undoSuperseded,
    invalidHost,
    fixedLength,
    invalidLength,
    incompleteBody,
    bodyLimit,
    invalidRequest,
    targetLimit,
    headerLimit,
    httpVersion,
    internal,
};

}  // namespace errors

class Error : public std::runtime_error {
public:
    explicit Error(const ErrorKind& kind) : std::runtime_error(kind.code), status(kind.status) {}

    int status;
};

}  // namespace ztl
