// ztl::SignInLimits: the count of failed sign-ins that keeps password guessing slow.
//
// Failures are counted per user name and, for a client other than this machine, also per
// client address, each in a window of its own that opens with its first failure. A name
// under attack is refused for the rest of its window while every other name still signs
// in; a client that guesses across many names is refused as well. The tables hold at most
// `tableLimit` windows each: closed windows are dropped first, then the ones with the fewest
// failures, so a flood of made-up names neither grows the memory nor pushes a name under
// attack out of its table.
//
// An attempt counts as a failure from the moment it is admitted until `succeeded` takes it
// back: sign-ins checked at the same time therefore cannot get more guesses than one after
// the other would.
//
// Not thread-safe: the application uses it under its mutex.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "core/error.h"

namespace ztl {

// The refusal of a sign-in whose name or client has used up its window: "rate_limit" (429),
// with the whole seconds until the window closes.
class RateLimited : public Error {
public:
    explicit RateLimited(std::int64_t seconds) : Error(errors::rateLimit), seconds(seconds) {}

    std::int64_t seconds;
};

class SignInLimits {
public:
    using Clock = std::chrono::steady_clock;

    // A window closes when more than this has passed since its first failure.
    static constexpr std::chrono::nanoseconds window{299'999'999'999};
    // Failed sign-ins allowed per window, for a name and for a client alike.
    static constexpr std::uint32_t failuresAllowed = 12;
    // Windows kept per table.
    static constexpr std::size_t tableLimit = 4096;

    // One admitted attempt, counted as a failure until `succeeded`.
    struct Attempt {
        std::string name;    // empty for an attempt counted for its client alone
        std::string client;  // empty for this machine, which has no window of its own
        Clock::time_point nameWindow;
        Clock::time_point clientWindow;
    };

    // Admits an attempt for user name `name` from `client` (empty for this machine) and
    // counts it as a failure. Throws RateLimited when the name's or the client's window has
    // no failure left.
    Attempt admit(const std::string& name, const std::string& client, Clock::time_point now);

    // Admits an attempt that names no user (an access token) from `client`, which must not be
    // empty, counted for the client alone. Throws RateLimited as `admit` does.
    Attempt admitClient(const std::string& client, Clock::time_point now);

    // Takes back the failure an attempt was counted as, if its windows are still the ones
    // it was counted in.
    void succeeded(const Attempt& attempt);

    // Forgets every window (a restored ledger brings other users).
    void clear();

    // Failures counted for `name` (or `client`) in a window open at `now`.
    std::uint32_t nameFailures(const std::string& name, Clock::time_point now) const;
    std::uint32_t clientFailures(const std::string& client, Clock::time_point now) const;
    std::size_t size() const { return names.size() + clients.size(); }

    // Moves every window's start `by` into the past, as if that much time had passed.
    void age(std::chrono::nanoseconds by);

private:
    struct Window {
        Clock::time_point start;
        std::uint32_t failures = 0;
    };
    using Table = std::map<std::string, Window>;

    static bool open(const Window& window, Clock::time_point now);
    static std::uint32_t failures(const Table& table, const std::string& key,
                                  Clock::time_point now);
    // The seconds until `key`'s window closes when it has no failure left, else 0.
    static std::int64_t refusedFor(const Table& table, const std::string& key,
                                   Clock::time_point now);
    // Counts one failure for `key`; returns the start of the window it was counted in.
    static Clock::time_point count(Table& table, const std::string& key, Clock::time_point now);
    static void takeBack(Table& table, const std::string& key, Clock::time_point start);

    Table names;
    Table clients;
};

}  // namespace ztl
