// The catalogue the pages read once at start-up: the application described to its pages.
#pragma once

#include <json/value.h>

#include "storage/repository.h"

namespace ztl {

// What the pages read once at start-up, the same for every user (the server still decides
// access per request):
//   "records": the record catalogue in menu order, each {"path", "label_key", "history",
//              "dated", "lookups", "own_currency"} (ztl::Resource), "references": its columns
//              that refer to another record type, each with that type's path, as its fields
//              say, and "longest": the bytes each text column takes;
//   "limits":  {"shortest_password" (bytes), "import_rows", "import_request_bytes",
//              "largest_page_size", "lookup_page_size", "last_page"};
//   "export":  {"formats": [{"name", "label_key", "statement"}] in the order offered,
//              "datasets": [{"path", "label_key", "statement", "filters", "accounts",
//              "titles"}]: the names exportData takes, whether it writes them as bank
//              statements, the filters it takes for them, the record type whose ids
//              "id_account" names (null when it takes none), and how a file for people titles
//              each column offered (exportTitles)};
//   "reports": the report pages in menu order, each {"path", "title_key", "report" (the API
//              report it draws), "filters" (the filters that report takes, in the order the
//              page shows them; reportKinds)}.
Json::Value frontEndCatalogue(Repository& repository);

}  // namespace ztl
