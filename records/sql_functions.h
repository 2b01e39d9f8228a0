// Inside the records layer: the SQL functions the listings use, which SQLite lacks.
//
// ztl_contains is the search: whether a text contains another whatever the case of either.
// SQLite's own LIKE folds the ASCII letters only and reads "%" and "_" as wildcards; this one
// folds the case of every script (ztl::foldCase) and compares the texts literally.
// ztl_totals is the sum of a money listing per currency in one pass over the rows, where a
// GROUP BY would sort them all first or read them in an index's order.
//
// Every connection of the storage layer has both (storage/repository.h names them).
#pragma once

#include <string>
#include <string_view>

namespace ztl {

// "ztl_contains(<column>,?)" for a column name taken from the schema; the search text is its
// one parameter.
std::string containsCondition(std::string_view column);

// "ztl_totals(<currency>,<amount>)" for SQL expressions made of names from the schema.
std::string totalsExpression(std::string_view currency, std::string_view amount);

}  // namespace ztl
