// Stands in for the web application until it exists: the server starts, listens and
// answers every request with the JSON error envelope "not_found" (404), and treats the
// instance as not yet set up, so it listens on the loopback address only.
//
// It offers the three things the entry uses: construction from the configuration,
// `handle`, and `initialized(application.database())`. Replacing this header's include
// in entry.cpp with the application's own headers is the whole swap.
#pragma once

#include "core/config.h"
#include "core/http.h"

namespace ztl {

class PlaceholderApplication {
public:
    struct Database {};

    explicit PlaceholderApplication(Config configuration);

    // Thread-safe: keeps no state.
    Response handle(const Request& request);
    Database& database() { return store; }

private:
    Config configuration;
    Database store;
};

using Application = PlaceholderApplication;

// First-run setup never completes while the placeholder runs.
bool initialized(PlaceholderApplication::Database& database);

}  // namespace ztl
