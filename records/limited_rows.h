// The row ceiling of everything that answers a whole selection at once: the reports, the
// exports and the import read their rows through these, so that no statement ever holds more
// than one row past the ceiling, and refuse with `require`, the one way their checks fail.
// The rows themselves are chosen by the selection (records/selection.h: Dataset, Selection,
// selectData), the one the listings choose theirs by.
//
// Nothing here keeps state; everything runs on the caller's repository, one thread at a
// time. Expected failures are ztl::Error with the code and status the router answers with.
#pragma once

#include <json/value.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/role.h"
#include "records/selection.h"
#include "storage/repository.h"

namespace ztl {

// The most rows a report or an export holds. Asked of the database as one more, so that
// no statement ever materialises more than rowLimit + 1 rows.
inline constexpr std::size_t rowLimit = 5000;

// The rows of `sql` + " LIMIT 5001"; more than rowLimit rows are "narrow_filters" (422).
// Text in them is well-formed UTF-8: malformed sequences read back as U+FFFD (repairText).
Json::Value limitedQuery(Repository& repository, const std::string& sql,
                         const std::vector<Json::Value>& params);

// Visits the rows of `sql` + " LIMIT 5001" as the statement steps; the 5001st is
// "narrow_filters" (422) before it is visited.
void eachLimitedRow(Repository& repository, const std::string& sql,
                    const std::vector<Json::Value>& params,
                    const std::function<void(const RowView&)>& visit);

// The same rows as limitedQuery's, written as the JSON text json() gives for them while the
// statement steps, without a value per row.
std::string limitedRowsText(Repository& repository, const std::string& sql,
                            const std::vector<Json::Value>& params);

// Error(kind) unless `ok`: the refusals of the datasets, reports, exports and import.
void require(bool ok, const ErrorKind& kind);

}  // namespace ztl
