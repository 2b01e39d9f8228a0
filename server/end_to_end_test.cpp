// The whole road through the real zentally program over loopback HTTP, as a browser's
// scripts take it: first-run setup, sign-in, record writes, another user's attempts on
// the administrator's records, sign-out. The program is started as a child process; the
// test waits for its ready line (never for a time) and stops it by its process id.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/json.h"
#include "core/password.h"
#include "core/testing.h"
#include "platform/platform.h"
#include "server/test_support.h"

namespace ztl {
namespace {

namespace fs = std::filesystem;
using client::Browser;
using program::Server;

// An answer of the real program; these tests read its body as JSON only where it must be.
struct Reply : client::Reply {
    // The JSON of the body (array, object, ...); fails the test when the body is none.
    const Json::Value& json() const {
        EXPECT_TRUE(holdsJson()) << body;
        return client::Reply::json();
    }
};

// One request as a browser's script sends it; every one of these tests sends is answered.
Reply ask(std::uint16_t port, const std::string& method, const std::string& target,
          const client::Headers& headers = {}, const std::string& body = "") {
    Reply reply{client::request(port, method, target, headers, body)};
    EXPECT_TRUE(reply.answered) << method << " " << target;
    return reply;
}

Reply api(std::uint16_t port, const Browser& browser, const std::string& method,
          const std::string& path, const std::string& body = "") {
    Reply reply{client::call(port, &browser, method, path, body)};
    EXPECT_TRUE(reply.answered) << method << " " << path;
    return reply;
}

// A sign-in that must succeed, with a cookie no script can read or another site send.
Browser signIn(std::uint16_t port, const std::string& username, const std::string& password) {
    const Browser browser = client::signIn(port, username, password);
    EXPECT_FALSE(browser.cookie.empty()) << username;
    EXPECT_NE(browser.setCookie.find("; HttpOnly; SameSite=Strict"), std::string::npos)
        << browser.setCookie;
    return browser;
}

class EndToEndTest : public ::testing::Test {
protected:
    // Declared before `folder`, which is initialised from it: members are built in the order of
    // their declaration. GoogleTest builds a new fixture for each test, so no test sees another's
    // installation, and a Server local to a test is stopped before this directory is destroyed.
    fixtures::TemporaryDirectory directory;
    const fs::path folder = directory.path();
};

TEST_F(EndToEndTest, SetupSignInRecordsAndSignOut) {
    Server server(folder);
    ASSERT_NE(server.port, 0) << "the program did not start";
    std::uint16_t port = server.port;

    EXPECT_EQ(ask(port, "GET", "/api/v1/system/health").json()["status"].asString(), "setup");
    Reply start = ask(port, "GET", "/");
    EXPECT_EQ(start.status, 303);
    EXPECT_EQ(start.header("location"), "/setup");

    Reply setupPage = ask(port, "GET", "/setup");
    ASSERT_EQ(setupPage.status, 200);
    EXPECT_NE(setupPage.header("content-security-policy").find("script-src 'self'"),
              std::string::npos);
    std::string marker = "name=\"csrf\" value=\"";
    std::size_t at = setupPage.body.find(marker);
    ASSERT_NE(at, std::string::npos);
    // The token is the 64 characters after the marker. The marker is 19 characters long, so one
    // found at 100 gives the characters 119 to 182.
    std::string setupToken = setupPage.body.substr(at + marker.size(), 64);

    // In a form body a plus sign stands for a space, so the password stored here is the "correct
    // horse battery" that signIn sends later as JSON.
    Reply setup =
        ask(port, "POST", "/setup", {{"Content-Type", "application/x-www-form-urlencoded"}},
            "csrf=" + setupToken +
                "&lang=en_US&theme=default&instance_name=Home&default_currency="
                "&username=admin&password=correct+horse+battery");
    ASSERT_EQ(setup.status, 303) << setup.body;
    EXPECT_EQ(setup.header("location"), "/login");
    EXPECT_EQ(ask(port, "GET", "/api/v1/system/health").json()["status"].asString(), "ready");
    // Once the installation is ready the setup page is gone, so it cannot be used to set up a
    // second administrator.
    EXPECT_EQ(ask(port, "GET", "/setup").status, 404);

    // A form post without the sign-in marker is refused.
    Reply forged =
        ask(port, "POST", "/login", {{"Content-Type", "application/x-www-form-urlencoded"}},
            "username=admin&password=correct+horse+battery");
    EXPECT_EQ(forged.status, 403);

    Browser admin = signIn(port, "admin", "correct horse battery");
    Reply dashboard = api(port, admin, "GET", "/");
    ASSERT_EQ(dashboard.status, 200);
    // The page carries the same token as the sign-in answer, which is where a script loaded with
    // the page can find it.
    EXPECT_NE(dashboard.body.find("content=\"" + admin.csrf + "\""), std::string::npos);
    EXPECT_EQ(api(port, admin, "GET", "/api/v1/ui/menu").json()[0]["href"].asString(), "/");

    // A current account with an opening balance, and an expense that posts against it.
    Json::Value euro = api(port, admin, "GET", "/api/v1/lookups/currencies?page=1").json();
    // Ids are kept as text because they are spliced into the JSON bodies below; asString also
    // converts a number.
    std::string euroId;
    for (const Json::Value& row : euro)
        if (row["label"].asString() == "Euro (EUR)") euroId = row["id"].asString();
    ASSERT_FALSE(euroId.empty());
    std::string adminId = api(port, admin, "GET", "/api/v1/auth/me").json()["id"].asString();
    Reply account = api(port, admin, "POST", "/api/v1/accounts/current",
                        R"({"name":"Main","amount":100,"id_user":)" + adminId +
                            R"(,"id_currency":)" + euroId + "}");
    ASSERT_EQ(account.status, 201) << account.body;
    std::string accountId = account.json()["id"].asString();
    Reply expense = api(port, admin, "POST", "/api/v1/expenses",
                        R"({"name":"Bread","amount":2.5,"date":1700000000,"id_account":)" +
                            accountId + R"(,"id_currency":)" + euroId + "}");
    ASSERT_EQ(expense.status, 201) << expense.body;
    // The expense is posted against the account: 100 - 2.5 = 97.5. The account is read again
    // because the answer to its creation predates the expense.
    EXPECT_DOUBLE_EQ(api(port, admin, "GET", "/api/v1/accounts/current/" + accountId)
                         .json()["amount"]
                         .asDouble(),
                     97.5);
    EXPECT_EQ(api(port, admin, "GET", "/api/v1/dashboard")
                  .json()["recent_expenses"][0]["name"]
                  .asString(),
              "Bread");

    // A second user cannot reach the administrator's records.
    Reply user = api(port, admin, "POST", "/api/v1/users",
                     R"({"username":"bob","password":"bobs long password","id_role":2})");
    ASSERT_EQ(user.status, 201) << user.body;
    Browser bob = signIn(port, "bob", "bobs long password");
    // Another user's record answers 404, as if it did not exist, for reading and changing alike.
    // The administrator's routes further down answer 403 instead.
    EXPECT_EQ(api(port, bob, "GET", "/api/v1/accounts/current/" + accountId).status, 404);
    EXPECT_EQ(api(port, bob, "PATCH", "/api/v1/accounts/current/" + accountId, R"({"name":"Mine"})")
                  .status,
              404);
    EXPECT_EQ(api(port, bob, "GET", "/api/v1/users").status, 403);
    EXPECT_EQ(api(port, bob, "GET", "/api/v1/settings/backup").status, 403);
    // Bob's valid cookie with the administrator's valid token: each is good by itself, but a token
    // counts only with its own session.
    Browser stolen = bob;
    stolen.csrf = admin.csrf;
    EXPECT_EQ(api(port, stolen, "DELETE", "/api/v1/expenses/1").status, 403);

    // Sign-out ends the session and clears the cookie.
    Reply out = api(port, admin, "POST", "/api/v1/auth/logout", "{}");
    EXPECT_EQ(out.status, 200);
    EXPECT_NE(out.header("set-cookie").find("Max-Age=0"), std::string::npos);
    // The test still sends the old cookie, which a browser would have dropped, so the 401 shows
    // that the session has ended on the server too. A page request with it is redirected to the
    // sign-in instead.
    EXPECT_EQ(api(port, admin, "GET", "/api/v1/auth/me").status, 401);
    Reply page = api(port, admin, "GET", "/");
    EXPECT_EQ(page.status, 303);
    EXPECT_EQ(page.header("location"), "/login");
    // Signing out ends one session only; bob's goes on.
    EXPECT_EQ(api(port, bob, "GET", "/api/v1/auth/me").status, 200);

    // Stopped explicitly because the destructor discards the exit status. Zero means that the
    // program handled SIGTERM and ended by itself.
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(EndToEndTest, InstallationSurvivesARestart) {
    {
        // The inner block ends the first program before the second one opens the same folder.
        Server first(folder);
        ASSERT_NE(first.port, 0);
        Reply setupPage = ask(first.port, "GET", "/setup");
        std::string marker = "name=\"csrf\" value=\"";
        std::string setupToken =
            setupPage.body.substr(setupPage.body.find(marker) + marker.size(), 64);
        ASSERT_EQ(ask(first.port, "POST", "/setup",
                      {{"Content-Type", "application/x-www-form-urlencoded"}},
                      "csrf=" + setupToken +
                          "&lang=en_US&theme=dark&username=admin&password=correct+horse+battery")
                      .status,
                  303);
        EXPECT_EQ(first.stop(), 0);
    }
    Server second(folder);
    ASSERT_NE(second.port, 0);
    EXPECT_EQ(ask(second.port, "GET", "/api/v1/system/health").json()["status"].asString(),
              "ready");
    // A new sign-in with the old password shows that the user was stored. The theme shows the same
    // for the settings, as "dark" is the value sent at setup.
    Browser admin = signIn(second.port, "admin", "correct horse battery");
    EXPECT_EQ(api(second.port, admin, "GET", "/api/v1/settings").json()["theme"].asString(),
              "dark");
}

Reply attempt(std::uint16_t port, const std::string& username, const std::string& password) {
    Json::Value input;
    input["username"] = username;
    input["password"] = password;
    return ask(port, "POST", "/api/v1/auth/login",
               {{"Content-Type", "application/json"}, {"X-CSRF-Token", "login"}}, json(input));
}

// A stranger guessing one name locks out that name only: the household's other members
// still sign in, and the refusal says how long to wait. A new password set by the
// administrator ends the sessions the old one opened.
TEST_F(EndToEndTest, GuessingOneNameLocksOutThatNameOnly) {
    Server server(folder);
    ASSERT_NE(server.port, 0) << "the program did not start";
    const std::uint16_t port = server.port;
    ASSERT_TRUE(client::setUp(port, "correct horse battery"));
    Browser admin = signIn(port, "admin", "correct horse battery");
    Reply created = api(port, admin, "POST", "/api/v1/users",
                        R"({"username":"bob","password":"bobs long password","id_role":2})");
    ASSERT_EQ(created.status, 201) << created.body;
    const std::string bobId = created.json()["id"].asString();
    Browser bobEarlier = signIn(port, "bob", "bobs long password");

    for (int guess = 0; guess < 12; ++guess)
        ASSERT_EQ(attempt(port, "admin", "guess " + std::to_string(guess)).status, 401) << guess;
    Reply locked = attempt(port, "admin", "correct horse battery");
    EXPECT_EQ(locked.status, 429);
    const Json::Value refusal = locked.json()["error"];
    EXPECT_EQ(refusal["code"].asString(), "rate_limit");
    EXPECT_GT(refusal["retry_after"].asInt64(), 0) << locked.body;
    EXPECT_LE(refusal["retry_after"].asInt64(), 300) << locked.body;
    // The session opened before the attack is untouched, and another name signs in.
    EXPECT_EQ(api(port, admin, "GET", "/api/v1/auth/me").status, 200);
    Browser bob = signIn(port, "bob", "bobs long password");
    EXPECT_EQ(api(port, bob, "GET", "/api/v1/auth/me").status, 200);

    ASSERT_EQ(api(port, admin, "PATCH", "/api/v1/users/" + bobId,
                  R"({"password":"a brand new password"})")
                  .status,
              200);
    EXPECT_EQ(api(port, bobEarlier, "GET", "/api/v1/auth/me").status, 401);
    EXPECT_EQ(api(port, bob, "GET", "/api/v1/auth/me").status, 401);
    EXPECT_EQ(attempt(port, "bob", "a brand new password").status, 200);
    EXPECT_EQ(server.stop(), 0);
}

// Each query parameter a handler reads reaches it through the real program: sent with a
// value the handler refuses, it is refused, and the same request without it is answered (for
// a budget, which needs its month, the other way round). A parameter lost on the way would
// leave the filter unapplied and the first answer the same as the second. Before setup, the
// language a page asks for is the language of the answer.
TEST_F(EndToEndTest, EveryQueryParameterAHandlerReadsReachesItsHandler) {
    Server server(folder);
    ASSERT_NE(server.port, 0) << "the program did not start";
    const std::uint16_t port = server.port;
    EXPECT_EQ(ask(port, "GET", "/api/v1/auth/me?lang=de_DE").json()["error"]["message"],
              "Die Seite oder der Datensatz wurde nicht gefunden.");
    EXPECT_EQ(ask(port, "GET", "/api/v1/auth/me").json()["error"]["message"],
              "The page or record was not found.");

    ASSERT_TRUE(client::setUp(port, "correct horse battery"));
    const Browser admin = signIn(port, "admin", "correct horse battery");
    std::string euro;
    const Reply currencies = api(port, admin, "GET", "/api/v1/lookups/currencies?page=1");
    for (const Json::Value& row : currencies.json())
        if (row["label"].asString() == "Euro (EUR)") euro = row["id"].asString();
    ASSERT_FALSE(euro.empty());
    const std::string adminId = api(port, admin, "GET", "/api/v1/auth/me").json()["id"].asString();
    const Reply account = api(
        port, admin, "POST", "/api/v1/accounts/current",
        R"({"name":"Main","amount":100,"id_user":)" + adminId + R"(,"id_currency":)" + euro + "}");
    ASSERT_EQ(account.status, 201) << account.body;
    const std::string main = "/api/v1/accounts/current/" + account.json()["id"].asString();

    const struct {
        std::string path;
        std::string parameter;
        int with;
        int without;
    } cases[] = {
        {"/api/v1/expenses", "page=0", 422, 200},
        {"/api/v1/expenses", "page_size=0", 422, 200},
        {"/api/v1/expenses", "sort=nothing", 422, 200},
        {"/api/v1/expenses", "q=" + std::string(257, 'q'), 422, 200},
        {"/api/v1/expenses", "from=x", 422, 200},
        {"/api/v1/expenses", "to=x", 422, 200},
        {"/api/v1/expenses", "id_account=0", 422, 200},
        {"/api/v1/expenses", "id_category=0", 422, 200},
        {"/api/v1/expenses", "id_currency=0", 422, 200},
        {"/api/v1/expenses", "amount_from=x", 422, 200},
        {"/api/v1/expenses", "amount_to=x", 422, 200},
        {"/api/v1/planned-expenses", "status=x", 422, 200},
        {main + "/history", "from=x", 422, 200},
        {main + "/history", "to=x", 422, 200},
        {main + "/history", "page=0", 422, 200},
        {main + "/register", "page=x", 422, 200},
        {"/api/v1/lookups/currencies", "page=0", 422, 200},
        {"/api/v1/reports/spending", "from=x", 422, 200},
        {"/api/v1/reports/spending", "to=x", 422, 200},
        {"/api/v1/reports/spending", "id_account=0", 422, 200},
        {"/api/v1/reports/spending", "id_currency=0", 422, 200},
        {"/api/v1/reports/spending", "status=1", 422, 200},
        {"/api/v1/reports/balances", "account_type=x", 422, 200},
        {"/api/v1/reports/budget?id_currency=" + euro, "month=1700000000", 200, 422},
    };
    for (const auto& c : cases) {
        const std::string with =
            c.path + (c.path.find('?') == std::string::npos ? "?" : "&") + c.parameter;
        const Reply refused = api(port, admin, "GET", with);
        EXPECT_EQ(refused.status, c.with) << with << " " << refused.body;
        if (c.with == 422) {
            EXPECT_EQ(refused.json()["error"]["code"], "invalid_input") << with;
        }
        EXPECT_EQ(api(port, admin, "GET", c.path).status, c.without) << c.path;
    }
    EXPECT_EQ(server.stop(), 0);
}

// The catalogue the pages read at start-up answers signed-in people only, is never cached
// and is the same for an administrator and an ordinary user; before setup, the setup page
// carries the shortest password for its live check.
TEST_F(EndToEndTest, TheCatalogueIsTheSameForEverySignedInUser) {
    Server server(folder);
    ASSERT_NE(server.port, 0) << "the program did not start";
    const std::uint16_t port = server.port;
    EXPECT_NE(ask(port, "GET", "/setup")
                  .body.find("data-shortest-password=\"" + std::to_string(shortestPassword) + "\""),
              std::string::npos);
    ASSERT_TRUE(client::setUp(port, "correct horse battery"));
    EXPECT_EQ(ask(port, "GET", "/api/v1/catalogue").status, 401);
    Browser admin = signIn(port, "admin", "correct horse battery");
    ASSERT_EQ(api(port, admin, "POST", "/api/v1/users",
                  R"({"username":"bob","password":"bobs long password","id_role":2})")
                  .status,
              201);
    Browser bob = signIn(port, "bob", "bobs long password");

    Reply forAdmin = api(port, admin, "GET", "/api/v1/catalogue");
    ASSERT_EQ(forAdmin.status, 200);
    EXPECT_EQ(forAdmin.header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(forAdmin.header("cache-control"), "no-store");
    EXPECT_EQ(forAdmin.json()["limits"]["shortest_password"].asUInt64(), shortestPassword);
    EXPECT_EQ(api(port, bob, "GET", "/api/v1/catalogue").body, forAdmin.body);
    EXPECT_EQ(server.stop(), 0);
}

// A restore killed midway leaves its work folder, a copy of the whole ledger, in the
// temporary directory; the next start removes it, but never the work folder of another
// process that is still running (here the test itself holds one).
TEST_F(EndToEndTest, AStartRemovesTheWorkFoldersOfKilledRestoresOnly) {
    const fs::path temporary = folder / "tmp";
    const fs::path killed = temporary / "zentally-0123456789abcdef";
    const fs::path running = temporary / "zentally-fedcba9876543210";
    for (const fs::path& work : {killed, running}) {
        fs::create_directories(work);
        std::ofstream(work / "ledger.sqlite") << "a copy of the whole ledger";
    }
    // The killed process's lock was released by the system when it died.
    platform::LiveLock::create(killed / "lock", "lock");
    const platform::LiveLock held = platform::LiveLock::create(running / "lock", "lock");

    Server server(folder, "127.0.0.1", {{"TMPDIR", temporary.string()}});
    ASSERT_NE(server.port, 0);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(running / "ledger.sqlite"));
    EXPECT_TRUE(fs::exists(running / "lock"));
    EXPECT_EQ(server.stop(), 0);
}

// What curl received (its -i output: the answer's head as it arrived, then the body) for
// `arguments`; `output` is the file it writes into.
std::string curl(const std::vector<std::string>& arguments, const fs::path& output) {
    std::vector<std::string> all = {"curl", "-s", "-i", "--max-time", "60"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(failed, 0) << "curl did not start";
    if (failed != 0) return "";
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "curl failed: " << status;
    return readFile(output);
}

// Whatever refuses a request under /api/ (the front end's own rules, or the HTTP library
// before the front end sees it), a browser's script gets one answer: the error envelope in
// the language the page would have been in, with the fixed headers. Elsewhere the refusals
// stay plain text. Before setup the language is the browser's.
TEST_F(EndToEndTest, RefusalsUnderTheApiAreTheEnvelopeInTheReadersLanguage) {
    Server server(folder);
    ASSERT_NE(server.port, 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port);
    const std::string german = "Accept-Language: de-DE,de;q=0.9,en;q=0.5";
    struct Case {
        std::string name;
        std::vector<std::string> arguments;  // besides the address
        std::string path;
        int status;
        std::string code;
        std::string message;  // the German text of errors.<code>
    };
    const std::string tooLarge =
        "Die Kopfzeilen der Anfrage sind zu groß. Das Löschen der "
        "Cookies dieser Seite kann helfen.";
    const std::string wrongLength = "Die Anfrage gibt die Länge ihres Inhalts falsch an.";
    const std::vector<Case> cases = {
        {"a 32 KB header line",
         {"-H", german, "-H", "X-Filler: " + std::string(32 * 1024, 'a')},
         "/api/v1/system/health",
         431,
         "header_limit",
         tooLarge},
        // The library has read the headers before the one in front of the line too long for
        // its memory, the language among them.
        {"headers too large for the library",
         {"-H", german, "-H", "X-Other: 1", "-H", "X-Filler: " + std::string(70000, 'a')},
         "/api/v1/system/health",
         431,
         "header_limit",
         tooLarge},
        {"a Content-Length that is no number",
         {"-H", german, "-X", "POST", "-H", "Content-Length: 12abc"},
         "/api/v1/auth/login",
         400,
         "invalid_length",
         wrongLength},
        {"two Content-Lengths that differ",
         {"-H", german, "-X", "POST", "-H", "Content-Length: 3", "-H", "Content-Length: 5"},
         "/api/v1/auth/login",
         400,
         "invalid_length",
         wrongLength},
        {"chunked",
         {"-H", german, "-X", "POST", "-H", "Transfer-Encoding: chunked"},
         "/api/v1/auth/login",
         400,
         "fixed_length",
         "Die Anfrage muss die Länge ihres Inhalts angeben."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(base + c.path);
        const std::string raw = curl(arguments, folder / "answer");
        EXPECT_EQ(client::statusLines(raw), 1u) << raw.substr(0, 2000);
        Reply reply{client::parseReply(raw)};
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.header("content-type"), "application/json; charset=utf-8");
        EXPECT_EQ(reply.header("x-content-type-options"), "nosniff");
        EXPECT_EQ(reply.header("cache-control"), "no-store");
        EXPECT_EQ(reply.json()["error"]["code"].asString(), c.code);
        EXPECT_EQ(reply.json()["error"]["message"].asString(), c.message);
    }

    // A body beyond the limit is refused before it is sent.
    client::Connection connection("127.0.0.1", server.port);
    connection.send("POST /api/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n" + german +
                    "\r\nContent-Length: 65537\r\n\r\n");
    const std::string raw = connection.receiveAll();
    EXPECT_EQ(client::statusLines(raw), 1u) << raw;
    Reply tooLong{client::parseReply(raw)};
    EXPECT_EQ(tooLong.status, 413);
    EXPECT_EQ(tooLong.json()["error"]["code"].asString(), "body_limit");
    EXPECT_EQ(tooLong.json()["error"]["message"].asString(),
              "Die Anfrage ist größer, als der Server annimmt.");

    // A page keeps the plain text.
    const std::string page =
        curl({"-H", german, "-H", "X-Filler: " + std::string(32 * 1024, 'a'), base + "/setup"},
             folder / "answer");
    EXPECT_EQ(client::statusLines(page), 1u);
    const client::Reply plain = client::parseReply(page);
    EXPECT_EQ(plain.status, 431);
    EXPECT_EQ(plain.header("content-type"), "text/plain");
    EXPECT_EQ(plain.body, "Request Header Fields Too Large");
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace ztl
