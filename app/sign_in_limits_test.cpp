#include "app/sign_in_limits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace ztl {
namespace {

using namespace std::chrono_literals;
using Clock = SignInLimits::Clock;

// What `admit` answers: "admitted", or "rate_limit" and the seconds to wait.
std::string admitted(SignInLimits& limits, const std::string& name, const std::string& client,
                     Clock::time_point now) {
    try {
        limits.admit(name, client, now);
        return "admitted";
    } catch (const RateLimited& limited) {
        return std::string(limited.what()) + " " + std::to_string(limited.seconds);
    }
}

TEST(SignInLimitsTest, CountsPerNameAndPerRemoteClient) {
    const Clock::time_point start{1000s};
    struct Case {
        const char* name;
        const char* client;
        std::chrono::nanoseconds at;  // after the twelve failures of "anna" from "10.0.0.1"
        const char* expected;
    };
    const Case cases[] = {
        {"anna", "", 0s, "rate_limit 300"},
        {"anna", "10.0.0.2", 10s, "rate_limit 290"},
        {"anna", "", 299s, "rate_limit 1"},
        {"anna", "", 299'999'999'999ns, "rate_limit 1"},
        {"anna", "", 300s, "admitted"},
        {"ben", "", 0s, "admitted"},
        {"ben", "10.0.0.2", 0s, "admitted"},
        {"ben", "10.0.0.1", 0s, "rate_limit 300"},
        {"ben", "10.0.0.1", 120'500ms, "rate_limit 180"},
        {"ben", "10.0.0.1", 300s, "admitted"},
        {"ANNA", "", 0s, "admitted"},
    };
    for (const Case& test : cases) {
        SignInLimits limits;
        for (int failure = 0; failure < 12; ++failure)
            ASSERT_EQ(admitted(limits, "anna", "10.0.0.1", start), "admitted") << failure;
        EXPECT_EQ(admitted(limits, test.name, test.client, start + test.at), test.expected)
            << test.name << " from " << test.client << " after " << test.at.count() << " ns";
    }
}

TEST(SignInLimitsTest, ASuccessTakesItsAttemptBack) {
    const Clock::time_point start{1000s};
    SignInLimits limits;
    for (int failure = 0; failure < 11; ++failure) limits.admit("anna", "10.0.0.1", start);
    SignInLimits::Attempt right = limits.admit("anna", "10.0.0.1", start);
    // While it is checked, the attempt counts: a concurrent guess finds no failure left.
    EXPECT_EQ(admitted(limits, "anna", "", start), "rate_limit 300");
    limits.succeeded(right);
    EXPECT_EQ(limits.nameFailures("anna", start), 11u);
    EXPECT_EQ(limits.clientFailures("10.0.0.1", start), 11u);
    EXPECT_EQ(admitted(limits, "anna", "", start), "admitted");

    // An attempt counted in a window that has closed since takes nothing from the next one.
    SignInLimits::Attempt late = limits.admit("ben", "", start);
    limits.admit("ben", "", start + 301s);
    limits.succeeded(late);
    EXPECT_EQ(limits.nameFailures("ben", start + 301s), 1u);
}

TEST(SignInLimitsTest, AFloodOfNamesStaysBoundedAndKeepsTheNameUnderAttack) {
    const Clock::time_point start{1000s};
    SignInLimits limits;
    for (int failure = 0; failure < 12; ++failure) limits.admit("anna", "", start);
    for (std::size_t name = 0; name < 3 * SignInLimits::tableLimit; ++name)
        limits.admit("made-up " + std::to_string(name), "", start + 1s);
    EXPECT_LE(limits.size(), SignInLimits::tableLimit);
    EXPECT_EQ(admitted(limits, "anna", "", start + 1s), "rate_limit 299");

    // Closed windows make room first.
    for (std::size_t client = 0; client < 2 * SignInLimits::tableLimit; ++client)
        limits.admit("other " + std::to_string(client), "10.1." + std::to_string(client),
                     start + 400s + 1s * (client / 100));
    EXPECT_LE(limits.size(), 2 * SignInLimits::tableLimit);

    limits.clear();
    EXPECT_EQ(limits.size(), 0u);
}

}  // namespace
}  // namespace ztl
