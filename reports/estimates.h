// Inside the reports layer: the estimates report, reached through report().
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

#include "records/limited_rows.h"

namespace ztl {

// Income against expenses per currency, UTC day and basis: "actual" for entries dated up
// to today (`today`: the start of the reader's day), "planned" for open planned entries (status 0
// or none) from tomorrow on, as the text of {"items": rows}. Takes the filters every income and
// expense dataset takes: "from", "to", "id_account", "id_currency".
std::string estimates(Repository& repository, const Filters& filters, Role role,
                      std::int64_t userId, std::int64_t today);

}  // namespace ztl
