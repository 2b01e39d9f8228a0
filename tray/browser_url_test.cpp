// Which ready addresses a browser can open.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "tray/tray.h"

namespace {

const std::string unusable = "The listening address cannot be opened in a browser";

// The exception's text, or nothing when none was thrown.
template <typename Call>
std::optional<std::string> failureOf(Call call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

TEST(BrowserUrl, ReadyAddresses) {
    const struct {
        std::string listening;
        std::optional<std::string> url;  // nothing: unusable
    } cases[] = {
        {"0.0.0.0:8080", "http://127.0.0.1:8080/"},
        {"localhost:1", "http://127.0.0.1:1/"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080/"},
        {"192.168.1.5:65535", "http://192.168.1.5:65535/"},
        {"ledger.home-net.example:80", "http://ledger.home-net.example:80/"},
        {"LocalHost:8080", "http://LocalHost:8080/"},  // only the exact name is rewritten
        {"::1:8080", std::nullopt},                    // IPv6 never qualifies
        {"[::1]:8080", std::nullopt},
        {"127.0.0.1", std::nullopt},  // no colon: all host, no port
        {"127.0.0.1:", std::nullopt},
        {":8080", std::nullopt},
        {"127.0.0.1:80a", std::nullopt},
        {"127.0.0.1:-1", std::nullopt},
        {"host_name:8080", std::nullopt},
        {"h\xC3\xB6st:8080", std::nullopt},
        {"evil/x:8080", std::nullopt},
        {"a b:8080", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.url) {
            EXPECT_EQ(ztl::browserUrl(c.listening), *c.url);
        } else {
            EXPECT_EQ(failureOf([&] { ztl::browserUrl(c.listening); }), unusable) << c.listening;
        }
    }
}

}  // namespace
