// The application's face to the HTTP front end: what the front end must know of the routes
// before it hands a request over, decided here, beside the route table, so that the front
// end keeps no list of its own. Which query parameters a handler reads (the front end drops
// the rest), how large a body each route reads and whether it asks before reading it, and
// which paths answer their failures as the JSON envelope.
//
// Pure functions of their arguments over constant tables: safe from any thread, without the
// application mutex and without an Application.
#pragma once

#include <cstdint>
#include <string_view>

#include "storage/storage.h"

namespace ztl::app {

// True when some handler reads the query parameter `name`. Names match exactly: "PAGE" is
// another parameter than "page".
bool readsQueryParameter(std::string_view name);

// The body a request may carry: at most `limit` bytes, and when `precheck`, the application
// is first asked with an empty body whether it would take the upload at all.
struct BodyRule {
    std::int64_t limit;
    bool precheck;
};

// Every body but the import file and a backup upload (64 KiB).
inline constexpr std::int64_t ordinaryBodyLimit = 65536;
// The largest body any route reads: a backup upload.
inline constexpr auto largestBodyLimit = static_cast<std::int64_t>(backupLimit);

// The rule for a request with `method` to `path` (without its query), whether or not a
// route will take it: the import file for any method to its path, a backup upload for a
// POST to either restore path, the ordinary body for everything else.
BodyRule bodyRule(std::string_view method, std::string_view path);

// True for the paths under "/api/", whose failures are the JSON error envelope; every
// other path answers a failure as a page.
bool answersInJson(std::string_view path);

}  // namespace ztl::app
