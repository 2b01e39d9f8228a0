/*
 * Runs chooseBinding() over a table of setup states, hosts, cookie settings and container
 * addresses and compares both fields of the result.
 */
#include "server/binding.h"

#include <gtest/gtest.h>

namespace {

TEST(Binding, LoopbackBeforeSetupAndHostCheckOnLoopback) {
    // The unset container address; the rows with "" show that an empty one has the same effect.
    const char* none = nullptr;
    const struct {
        bool setUp;
        std::string host;
        bool secureCookie;
        const char* containerBind;
        std::string expectedHost;
        bool expectedCheck;
    } cases[] = {
        // Before setup: loopback whatever the configuration says, always checked.
        {false, "0.0.0.0", false, none, "127.0.0.1", true},
        {false, "0.0.0.0", true, none, "127.0.0.1", true},
        {false, "192.168.1.5", false, "0.0.0.0", "0.0.0.0", true},
        {false, "127.0.0.1", false, "", "127.0.0.1", true},
        // After setup: the configured host; a container widens only a loopback one.
        {true, "localhost", false, "0.0.0.0", "0.0.0.0", true},
        {true, "localhost", true, "0.0.0.0", "0.0.0.0", false},
        {true, "127.0.0.1", false, none, "127.0.0.1", true},
        {true, "127.0.0.1", true, none, "127.0.0.1", false},
        {true, "127.0.0.1", false, "", "127.0.0.1", true},
        {true, "192.168.1.5", false, "0.0.0.0", "192.168.1.5", false},
        {true, "0.0.0.0", false, none, "0.0.0.0", false},
        {true, "LOCALHOST", false, "0.0.0.0", "LOCALHOST", false},
        {true, "127.0.0.2", false, "0.0.0.0", "127.0.0.2", false},
    };
    for (const auto& c : cases) {
        ztl::Config config;
        config.host = c.host;
        config.secureCookie = c.secureCookie;
        const ztl::Binding binding = ztl::chooseBinding(config, c.setUp, c.containerBind);
        // A null pointer must not be added to a std::string, hence "(unset)".
        const std::string label = c.host + (c.setUp ? " set up" : " fresh") +
                                  (c.secureCookie ? " secure " : " ") +
                                  (c.containerBind ? c.containerBind : "(unset)");
        EXPECT_EQ(binding.host, c.expectedHost) << label;
        EXPECT_EQ(binding.checkHost, c.expectedCheck) << label;
    }
}

}  // namespace
