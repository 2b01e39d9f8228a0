// Test support for the application layer: a fresh data folder and database per test, an
// application built on them, and short ways to send requests as a signed-in user.
//
// The data files are copied from the build tree's share directory (ZENTALLY_BUILD) into
// the test's own folder: `share`, and beside it the locales, themes and plugins in
// root/lang, root/themes and root/plugins. A test may add or break data files without
// touching anything else.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/application.h"
#include "core/config.h"
#include "core/http.h"
#include "core/testing.h"

namespace ztl {

// Reaches the application's clock-based state, which no request can move quickly.
class ApplicationPeer {
public:
    // Moves every stored instant `by` into the past, as if that much time had passed.
    static void age(Application& application, std::chrono::nanoseconds by);
    static std::size_t sessionCount(Application& application);
    static bool hasSession(Application& application, const std::string& sessionToken);
    static std::string setupToken(Application& application);
    // Failed sign-ins counted for the user name `username` in its open window.
    static std::uint32_t loginFailures(Application& application, const std::string& username);
    // Failed sign-ins counted for the client address `client` in its open window.
    static std::uint32_t clientFailures(Application& application, const std::string& client);
    // The windows the sign-in limits hold, open or closed.
    static std::size_t failureWindows(Application& application);
    // True when another thread could take the application mutex now. Call it from a thread
    // that does not hold it.
    static bool mutexFree(Application& application);
    // Runs `action` whenever a sign-in or a password change derives without the application
    // mutex.
    static void whileDeriving(Application& application, std::function<void()> action);
    // A signed-in session for `userId` without the cost of a password check.
    static std::pair<std::string, std::string> openSession(Application& application,
                                                           std::int64_t userId);
    static void setPendingImport(Application& application, const std::string& sessionToken,
                                 const Json::Value& preview);
    static Json::Value pendingImport(Application& application, const std::string& sessionToken);
    static std::map<std::string, Application::Plugin> manifests(Application& application);
    // Makes the next request read the settings row again, as after a change through SQL.
    static void forgetSettings(Application& application);
};

// A signed-in browser: the Cookie header it sends and its request-protection token.
struct Login {
    std::string cookie;  // "ztl_session=..."
    std::string csrf;
    std::string token;  // the session token alone
};

// The password of every user the tests create, and its stored form.
extern const char* const testPassword;
extern const char* const testPasswordHash;

// The JSON of any answer body (array, object, ...); fails the test on a parse error.
Json::Value parse(const std::string& text);

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the application on `config` (replacing an earlier one).
    Application& start();
    Application& application();

    // First-run setup through the setup form; the administrator is "admin".
    void install();
    // A user row with `testPassword`; returns its id.
    std::int64_t addUser(const std::string& username, int role);
    // A real sign-in through "/api/v1/auth/login".
    Login signIn(const std::string& username, const std::string& password = testPassword);
    // A session opened directly for `userId`.
    Login sessionFor(std::int64_t userId);

    Response send(Request request);
    Response get(const std::string& path, const Login* login = nullptr,
                 std::map<std::string, std::string> query = {});
    // A JSON body with the session's token in the X-CSRF-Token header.
    Response call(const std::string& method, const std::string& path, const Login* login,
                  const std::string& body = "{}",
                  const std::string& contentType = "application/json");
    // Rows of a query on the application's database.
    Json::Value sql(const std::string& text, const std::vector<Json::Value>& params = {});

    fixtures::TemporaryDirectory directory;
    const std::filesystem::path root = directory.path();
    std::filesystem::path share;
    Config config;
    std::unique_ptr<Application> app;
    std::int64_t adminId = 0;
};

// The code of an error envelope, or "" when the body is not one.
std::string errorCode(const Response& response);

}  // namespace ztl
