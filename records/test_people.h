// What the ledger fixtures of the records and report tests share: the three signed-in
// people (one per role), the seeded currencies, a fixed first day, and how a call's outcome
// reads in a test's expectations.
#pragma once

#include <cstdint>
#include <string>

#include "core/error.h"

namespace ztl::fixtures {

// A signed-in user: role and user id.
struct Who {
    int role;
    std::int64_t id;
    const char* name;
};
inline constexpr Who admin{1, 1, "admin"};
inline constexpr Who user{2, 2, "user"};
inline constexpr Who reader{3, 3, "reader"};

// Seeded currencies.
inline constexpr std::int64_t eur = 42;
inline constexpr std::int64_t usd = 140;

// 2024-01-01 00:00:00 UTC and one day.
inline constexpr std::int64_t day0 = 1704067200;
inline constexpr std::int64_t day = 86400;

// Runs `call` and gives the code and status of the ztl::Error it throws ("not_found 404"),
// or "ok".
template <typename Call>
std::string outcome(Call&& call) {
    try {
        call();
        return "ok";
    } catch (const ztl::Error& e) {
        return std::string(e.what()) + " " + std::to_string(e.status);
    }
}

}  // namespace ztl::fixtures
