// Reading a database's own description of itself: its tables, its balance posting
// triggers and the columns of a table, as the preparation, migration and restore code
// compare them. Internal to the storage layer. Table names reach SQL only through
// `qualified`, which admits plain identifiers alone.
#pragma once

#include "storage/repository.h"

#include <string>

namespace ztl::storage {

// Names of the four posting triggers, as an SQL list.
inline constexpr const char* postingTriggerNames =
    "('ztl_current_balance_history','ztl_savings_balance_history','ztl_post_expense',"
    "'ztl_post_income')";

// The tables of the account shares, one per account table (0.8 and later).
inline constexpr const char* accountShareTables[] = {
    "ztl_account_shares_current", "ztl_account_shares_savings", "ztl_account_shares_credit"};

// The tables of recurring income and of transfers (0.9 and later).
inline constexpr const char* recurringIncomeTable = "ztl_income_recurring";
inline constexpr const char* transfersTable = "ztl_transfers";

// The table of each user's own language and theme (0.10 and later).
inline constexpr const char* userPreferencesTable = "ztl_user_preferences";

// The table of the monthly budgets (0.11 and later).
inline constexpr const char* budgetsTable = "ztl_budgets";

// The table of the import's rules that choose an expense's category by its payee (0.12 and
// later).
inline constexpr const char* importRulesTable = "ztl_import_rules";

// Rows {name, sql} of every user table (names not starting with "sqlite_"), by name.
Json::Value tables(Repository& repository);

// Rows {name, sql} of the four posting triggers that exist, by name.
Json::Value postingTriggers(Repository& repository);

// The name in single quotes; std::runtime_error "Unexpected schema identifier" unless it
// is a plain identifier.
std::string qualified(const std::string& name);

// True if the table has a column of exactly this name.
bool hasColumn(Repository& repository, const std::string& table, const std::string& column);

// The table's columns keyed by name, each the table_info row without "cid". Empty for a
// table that does not exist.
Json::Value columns(Repository& repository, const std::string& table);

}  // namespace ztl::storage
