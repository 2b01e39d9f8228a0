/*
 * Answers each request with a constant 404 JSON body and reports setup as unfinished, without
 * reading the request, the configuration or the database.
 */
#include "server/placeholder.h"

#include <utility>

namespace ztl {

PlaceholderApplication::PlaceholderApplication(Config configuration)
    : configuration(std::move(configuration)) {}

Response PlaceholderApplication::handle(const Request&) {
    return Response(404, "application/json",
                    R"({"error":{"code":"not_found","message":"Not found"}})");
}

bool initialized(PlaceholderApplication::Database&) { return false; }

}  // namespace ztl
