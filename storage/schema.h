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
