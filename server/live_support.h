// Support for the tests that put the real program under pressure (many clients, killed
// processes): the program on a folder of its own, first-run setup, sign-in, and API calls
// that are safe to make from several threads at once (they report, never assert).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "server/test_support.h"

namespace ztl::live {

// The program on folder/config.yaml (rewritten at each start for the chosen port), with
// its ledger in folder/data/zentally.sqlite and the build tree's data files. The
// configuration names 127.0.0.1; `bindHost` other than that listens there instead, as a
// container does (ZENTALLY_CONTAINER_BIND).
class Server {
public:
    explicit Server(const std::filesystem::path& folder, const std::string& bindHost = "127.0.0.1");
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool running() const { return process != nullptr; }
    // SIGKILL: no clean-up of any kind, as a power cut would leave the files.
    void kill();
    // SIGTERM and the exit status; what the program wrote to its standard error is passed on.
    int stop();

    std::uint16_t port = 0;

private:
    std::unique_ptr<program::Process> process;
};

// A signed-in browser.
struct Browser {
    std::string cookie;
    std::string csrf;
};

// One answer, with the body read as JSON when it is JSON (null otherwise).
struct Answer {
    bool answered = false;
    int status = 0;
    std::string body;
    Json::Value json;
};

// A request as the browser's scripts send it, on a fresh connection. Without a browser
// the request carries no cookie; bodies of other methods than GET are JSON.
Answer call(std::uint16_t port, const Browser* browser, const std::string& method,
            const std::string& target, const std::string& body = "",
            const std::string& contentType = "application/json");

// First-run setup through the setup form with the administrator "admin" and `password`;
// true when the server took it.
bool setUp(std::uint16_t port, const std::string& password);

// Sign-in through the API; an empty cookie when it failed.
Browser signIn(std::uint16_t port, const std::string& username, const std::string& password);

}  // namespace ztl::live
