// Inside the storage layer: the SQL functions of our own that every connection gets beside
// the name collation, for the listings' search and totals (records/sql_functions.h builds
// their SQL). Their names and contracts are in storage/repository.h. Deterministic and
// thread-safe: scratch space is per thread, sums per statement.
#pragma once

#include <sqlite3.h>

namespace ztl::storage {

// Registers the name collation (ztl::nameCollation), ztl_contains, ztl_totals and ztl_sum on
// `connection`; SQLite's result code.
int addSqlFunctions(sqlite3* connection);

}  // namespace ztl::storage
