// Inside the application layer: the signed-in browsers and the sign-in limits. Sessions
// live only in memory, keyed by their token; a restart or a restore signs everybody out.
//
// Not thread-safe: the application uses it under its mutex.
#pragma once

#include <json/value.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "app/sign_in_limits.h"

namespace ztl::app {

using Clock = std::chrono::steady_clock;

// Seconds a session lives after each accepted request.
inline constexpr std::chrono::seconds sessionLifetime{1800};

// Sessions one user may hold at once; a further sign-in ends his oldest. Each session may
// carry an import preview, so the bound is what keeps one user's sign-ins from filling the
// memory.
inline constexpr std::size_t sessionsPerUser = 10;

// One signed-in browser.
struct Session {
    std::int64_t userId = 0;    // ztl_users.id
    std::string csrf;           // the token every non-GET request must carry
    Clock::time_point created;  // the sign-in; the oldest session of a user ends first
    Clock::time_point expires;
    Json::Value pendingImport;  // last import preview with its "token"; null when none
    Clock::time_point pendingImportExpires;
};

class SessionStore {
public:
    // The session of `token`, or null when there is none (expired ones are gone after
    // `purge`).
    Session* find(const std::string& token);

    // Ends every session whose lifetime is over at `now`.
    void purge(Clock::time_point now);

    // Opens a session for `userId` at `now` and returns its token. The browser's earlier
    // session `replacing` ends, and so do the user's oldest ones beyond sessionsPerUser.
    std::string open(std::int64_t userId, const std::string& replacing, Clock::time_point now);

    void end(const std::string& token);
    // Ends every session of `userId` but `keep`.
    void endOthers(std::int64_t userId, const std::string& keep);
    // Ends every session of `userId`.
    void endUser(std::int64_t userId);
    // The users who hold a session.
    std::set<std::int64_t> users() const;
    // Ends every session and forgets every sign-in failure (a restored ledger brings other
    // users).
    void clear();

    SignInLimits& limits() { return limits_; }

    // For the tests, which move the clock-based state.
    std::map<std::string, Session>& all() { return sessions_; }

private:
    std::map<std::string, Session> sessions_;
    SignInLimits limits_;
};

}  // namespace ztl::app
