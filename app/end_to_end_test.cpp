// The whole road through the real zentally program over loopback HTTP, as a browser's
// scripts take it: first-run setup, sign-in, record writes, another user's attempts on
// the administrator's records, sign-out. The program is started as a child process; the
// test waits for its ready line (never for a time) and stops it by its process id.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/password.h"

// Handed to posix_spawn so that the child inherits the environment of the test.
extern char** environ;

namespace ztl {
namespace {

namespace fs = std::filesystem;

// Both the program and its share folder are looked up below this path. Without the variable it is
// the current directory, so the test must then be started from the build tree.
fs::path buildTree() {
    const char* build = std::getenv("ZENTALLY_BUILD");
    return fs::path(build ? build : ".");
}

// A port that was free a moment ago; the start is retried when it has been taken since.
std::uint16_t freePort() {
    // The address keeps port 0, which asks the kernel to choose a free port. getsockname then
    // reads the choice back, and closing the socket releases it for the server.
    int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(descriptor);
    return ntohs(address.sin_port);
}

// One parsed answer. The status stays 0 when no complete answer arrived, so a later check of the
// status fails as well.
struct Reply {
    int status = 0;
    // A header that occurs more than once keeps its last value.
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    // The name has to be given in lower case. An absent header reads as an empty string, the same
    // as one without text.
    std::string header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? "" : found->second;
    }
    // A body that does not parse is recorded as a test failure and shown, but the caller still
    // gets a value and carries on.
    Json::Value json() const {
        Json::Value value;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream stream(body);
        EXPECT_TRUE(Json::parseFromStream(builder, stream, &value, &errors)) << body;
        return value;
    }
};

// One request on a fresh connection; every wait is bounded by a receive timeout.
Reply ask(std::uint16_t port, const std::string& method, const std::string& target,
          const std::map<std::string, std::string>& headers = {}, const std::string& body = "") {
    int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    // Sixty seconds for each receive call. When they pass, recv returns a negative count and the
    // reading loop ends.
    timeval timeout{60, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Reply reply;
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        ADD_FAILURE() << "cannot connect";
        return reply;
    }
    // "Connection: close" matters for the loop below, which takes the end of the stream as the end
    // of the answer.
    std::string request = method + " " + target +
                          " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
    // A request other than GET states its length even when the body is empty, so the server need
    // not wait for more.
    if (!body.empty() || method != "GET")
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    ::send(descriptor, request.data(), request.size(), MSG_NOSIGNAL);

    std::string raw;
    char buffer[8192];
    while (true) {
        ssize_t count = ::recv(descriptor, buffer, sizeof buffer, 0);
        // A signal is no end of data, so the call is repeated. A count of 0 means the server
        // closed the connection.
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        raw.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(descriptor);

    // The blank line separates the head from the body. Without it the answer was cut short, and
    // what did arrive is shown in the failure.
    std::size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) {
        ADD_FAILURE() << "no complete answer: " << raw;
        return reply;
    }
    std::istringstream head(raw.substr(0, end));
    std::string line;
    std::getline(head, line);
    // In "HTTP/1.1 200 OK" the status code is the three characters from index 9.
    reply.status = std::atoi(line.substr(9, 3).c_str());
    while (std::getline(head, line)) {
        // getline splits at the line feed and leaves the carriage return, which would otherwise
        // end up in the header value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t colon = line.find(':');
        std::string name = line.substr(0, colon);
        // Header names are case-insensitive in HTTP; folding them here lets the tests look them up
        // by one spelling.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        reply.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
    reply.body = raw.substr(end + 4);
    return reply;
}

// The running program; stopped with SIGTERM by its process id and reaped.
class Server {
public:
    // Makes up to three attempts, each with a newly chosen port. A port other than 0 means the
    // ready line was seen, so a test must check it before sending requests.
    explicit Server(const fs::path& folder) {
        for (int attempt = 0; attempt < 3 && !port; ++attempt) launch(folder);
    }
    // Ends the child even when an assertion leaves the test early. After an explicit stop this
    // does nothing.
    ~Server() { stop(); }

    // The exit status after an orderly stop.
    int stop() {
        // No child is running, so a repeated call just returns the stored result.
        if (pid <= 0) return status;
        ::kill(pid, SIGTERM);
        int raw = 0;
        // Waits until the child has ended, repeating the call when a signal interrupts it.
        while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        // A death by signal is kept apart from a normal exit: a program killed by SIGTERM, number
        // 15, gives 143, while one that handles the signal and leaves cleanly gives 0.
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        // Closed only after the child is gone, so its last output still has a reader.
        if (output >= 0) ::close(output);
        output = -1;
        return status;
    }

    std::uint16_t port = 0;

private:
    void launch(const fs::path& folder) {
        std::uint16_t candidate = freePort();
        fs::path share = buildTree() / "share/zentally";
        // Rewritten on each attempt, since the port is part of it. The stream is a temporary and
        // closes at the end of the statement, so the file is complete before the program starts.
        std::ofstream(folder / "config.yaml")
            << "app:\n  host: 127.0.0.1\n  port: " << candidate
            << "\ndatabase:\n  engine: sqlite\n  sqlite:\n    path: data/zentally.sqlite\n"
               "paths:\n  languages: "
            << (share / "lang").string() << "\n  plugins: " << (share / "plugins").string()
            << "\n  themes: " << (share / "themes").string() << "\n";

        int ends[2];
        // With the close-on-exec flag neither pipe end leaks into the child. The copy made as
        // descriptor 1 does not carry the flag, so the child's standard output survives.
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
        std::string program = (buildTree() / "zentally").string();
        std::string file = (folder / "config.yaml").string();
        // posix_spawn wants writable character pointers and a null at the end. The pointers lead
        // into the two strings above, which must live until the call returns.
        std::vector<char*> argv = {program.data(), const_cast<char*>("-c"), file.data(), nullptr};
        int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        // The parent has just closed its write end. Otherwise the pipe would stay open after the
        // child's exit, and the read would wait for its timeout instead of seeing the end.
        output = ends[0];
        // posix_spawn returns an error number instead of setting errno; 0 is success.
        ASSERT_EQ(spawned, 0);

        // The port is part of the line, so an answer with another port does not count as ready.
        std::string expected =
            "Zentally listening on 127.0.0.1:" + std::to_string(candidate) + "\n";
        if (readLine() == expected) {
            port = candidate;
        } else {
            stop();  // the port was taken meanwhile, or the start failed
            // The exit status of a failed attempt is dropped. The port is still 0, which makes the
            // constructor try again.
            status = 0;
        }
    }

    // The ready line, or less when the program ends first; bounded by a generous wait.
    std::string readLine() {
        std::string line;
        char c;
        pollfd wait{output, POLLIN, 0};
        // The limit is 120000 milliseconds, two minutes, for each wait. A timeout or an error ends
        // the loop with whatever has been read.
        while (::poll(&wait, 1, 120000) > 0) {
            ssize_t count = ::read(output, &c, 1);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            // One byte at a time, so nothing after the line feed is taken from the pipe.
            line += c;
            if (c == '\n') break;
        }
        return line;
    }

    // A pid of -1 means there is no child to stop, and an output of -1 that no pipe is open. The
    // status keeps -1 until a child has been stopped.
    pid_t pid = -1;
    int output = -1;
    int status = -1;
};

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sixteen random hexadecimal digits keep tests that run side by side out of each other's
        // folders.
        folder = fs::temp_directory_path() / ("zentally-e2e-" + token().substr(0, 16));
        fs::create_directories(folder);
    }
    void TearDown() override {
        // The error code keeps a failed clean-up from throwing after the test has given its
        // result.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    fs::path folder;
};

// What one signed-in client has to remember: the cookie as a "name=value" pair, ready to send
// back, and the token for requests that are not GET.
struct Browser {
    std::string cookie;
    std::string csrf;
};

// Signs in through the JSON interface. No session exists yet, so the token header carries the
// fixed marker "login" instead of a session's token.
Browser signIn(std::uint16_t port, const std::string& username, const std::string& password) {
    Json::Value input;
    input["username"] = username;
    input["password"] = password;
    Reply reply =
        ask(port, "POST", "/api/v1/auth/login",
            {{"Content-Type", "application/json"}, {"X-CSRF-Token", "login"}}, json(input));
    EXPECT_EQ(reply.status, 200) << reply.body;
    std::string cookie = reply.header("set-cookie");
    EXPECT_NE(cookie.find("; HttpOnly; SameSite=Strict"), std::string::npos) << cookie;
    // The attributes are cut off at the first semicolon: "name=abc; HttpOnly" is kept as
    // "name=abc".
    return Browser{cookie.substr(0, cookie.find(';')), reply.json()["csrf"].asString()};
}

// Sends a request as the given browser. The cookie goes with each one, the token and the JSON
// content type only with methods other than GET.
Reply api(std::uint16_t port, const Browser& browser, const std::string& method,
          const std::string& path, const std::string& body = "") {
    std::map<std::string, std::string> headers = {{"Cookie", browser.cookie}};
    if (method != "GET") {
        headers["X-CSRF-Token"] = browser.csrf;
        headers["Content-Type"] = "application/json";
    }
    return ask(port, method, path, headers, body);
}

// One continuous story in which later steps use what earlier ones created. Preconditions are
// asserted and end the test; the remaining checks are recorded and let it go on.
TEST_F(EndToEndTest, SetupSignInRecordsAndSignOut) {
    Server server(folder);
    ASSERT_NE(server.port, 0) << "the program did not start";
    std::uint16_t port = server.port;

    // The health answer shows the state of the installation: "setup" here and "ready" once the
    // form has been accepted.
    EXPECT_EQ(ask(port, "GET", "/api/v1/system/health").json()["status"].asString(), "setup");
    Reply start = ask(port, "GET", "/");
    EXPECT_EQ(start.status, 303);
    EXPECT_EQ(start.header("location"), "/setup");

    Reply setupPage = ask(port, "GET", "/setup");
    ASSERT_EQ(setupPage.status, 200);
    EXPECT_NE(setupPage.header("content-security-policy").find("script-src 'self'"),
              std::string::npos);
    // The setup token is read from the hidden field of the form, as a browser would send it back.
    // The value is the 64 characters after this marker.
    std::string marker = "name=\"csrf\" value=\"";
    std::size_t at = setupPage.body.find(marker);
    ASSERT_NE(at, std::string::npos);
    std::string setupToken = setupPage.body.substr(at + marker.size(), 64);

    // In form encoding "+" stands for a space, so the password stored here is the "correct horse
    // battery" used for the JSON sign-in below.
    Reply setup =
        ask(port, "POST", "/setup", {{"Content-Type", "application/x-www-form-urlencoded"}},
            "csrf=" + setupToken +
                "&lang=en_US&theme=default&instance_name=Home&default_currency="
                "&username=admin&password=correct+horse+battery");
    ASSERT_EQ(setup.status, 303) << setup.body;
    EXPECT_EQ(setup.header("location"), "/login");
    EXPECT_EQ(ask(port, "GET", "/api/v1/system/health").json()["status"].asString(), "ready");
    // Setup can be done once; afterwards its page no longer exists.
    EXPECT_EQ(ask(port, "GET", "/setup").status, 404);

    // A form post without the sign-in marker is refused.
    Reply forged =
        ask(port, "POST", "/login", {{"Content-Type", "application/x-www-form-urlencoded"}},
            "username=admin&password=correct+horse+battery");
    EXPECT_EQ(forged.status, 403);

    Browser admin = signIn(port, "admin", "correct horse battery");
    Reply dashboard = api(port, admin, "GET", "/");
    ASSERT_EQ(dashboard.status, 200);
    // The page carries the same token that the sign-in returned, so scripts on it can send
    // accepted writes.
    EXPECT_NE(dashboard.body.find("content=\"" + admin.csrf + "\""), std::string::npos);
    EXPECT_EQ(api(port, admin, "GET", "/api/v1/ui/menu").json()[0]["href"].asString(), "/");

    // A current account with an opening balance, and an expense that posts against it.
    Json::Value euro = api(port, admin, "GET", "/api/v1/lookups/currencies?page=1").json();
    std::string euroId;
    for (const Json::Value& row : euro)
        if (row["label"].asString() == "Euro (EUR)") euroId = row["id"].asString();
    ASSERT_FALSE(euroId.empty());
    std::string adminId = api(port, admin, "GET", "/api/v1/auth/me").json()["id"].asString();
    // The ids are joined in without quotes and so arrive as JSON numbers.
    Reply account = api(port, admin, "POST", "/api/v1/accounts/current",
                        R"({"name":"Main","amount":100,"id_user":)" + adminId +
                            R"(,"id_currency":)" + euroId + "}");
    ASSERT_EQ(account.status, 201) << account.body;
    std::string accountId = account.json()["id"].asString();
    Reply expense = api(port, admin, "POST", "/api/v1/expenses",
                        R"({"name":"Bread","amount":2.5,"date":1700000000,"id_account":)" +
                            accountId + R"(,"id_currency":)" + euroId + "}");
    ASSERT_EQ(expense.status, 201) << expense.body;
    // The expense was booked against the account: 100 - 2.5 = 97.5, which a double holds exactly.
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
    // A record of another user answers 404 for reading and for writing. Routes reserved for the
    // administrator answer 403 instead.
    EXPECT_EQ(api(port, bob, "GET", "/api/v1/accounts/current/" + accountId).status, 404);
    EXPECT_EQ(api(port, bob, "PATCH", "/api/v1/accounts/current/" + accountId, R"({"name":"Mine"})")
                  .status,
              404);
    EXPECT_EQ(api(port, bob, "GET", "/api/v1/users").status, 403);
    EXPECT_EQ(api(port, bob, "GET", "/api/v1/settings/backup").status, 403);
    // Joins bob's cookie with the administrator's token. Both are valid, but a token counts only
    // together with its own session, so the request is refused.
    Browser stolen = bob;
    stolen.csrf = admin.csrf;
    EXPECT_EQ(api(port, stolen, "DELETE", "/api/v1/expenses/1").status, 403);

    // Sign-out ends the session and clears the cookie.
    Reply out = api(port, admin, "POST", "/api/v1/auth/logout", "{}");
    EXPECT_EQ(out.status, 200);
    EXPECT_NE(out.header("set-cookie").find("Max-Age=0"), std::string::npos);
    // The old cookie is sent again on purpose: the session has to be gone on the server, not just
    // in the browser. The interface answers 401, while a page redirects to the sign-in.
    EXPECT_EQ(api(port, admin, "GET", "/api/v1/auth/me").status, 401);
    Reply page = api(port, admin, "GET", "/");
    EXPECT_EQ(page.status, 303);
    EXPECT_EQ(page.header("location"), "/login");
    // Signing out ends one session only; bob's continues.
    EXPECT_EQ(api(port, bob, "GET", "/api/v1/auth/me").status, 200);

    // Stopped explicitly, because the destructor would discard the exit status. Zero shows that
    // the program ended by itself after SIGTERM.
    EXPECT_EQ(server.stop(), 0);
}

// Runs two programs in turn on the same folder and checks that the second finds what the first
// stored.
TEST_F(EndToEndTest, InstallationSurvivesARestart) {
    {
        Server first(folder);
        ASSERT_NE(first.port, 0);
        Reply setupPage = ask(first.port, "GET", "/setup");
        std::string marker = "name=\"csrf\" value=\"";
        std::string setupToken =
            setupPage.body.substr(setupPage.body.find(marker) + marker.size(), 64);
        // The form leaves out the instance name and the currency, and setup still succeeds. The
        // theme is "dark", so that the value read back later cannot be mistaken for the default.
        ASSERT_EQ(ask(first.port, "POST", "/setup",
                      {{"Content-Type", "application/x-www-form-urlencoded"}},
                      "csrf=" + setupToken +
                          "&lang=en_US&theme=dark&username=admin&password=correct+horse+battery")
                      .status,
                  303);
        // The first program must have ended before the second opens the same database.
        EXPECT_EQ(first.stop(), 0);
    }
    Server second(folder);
    ASSERT_NE(second.port, 0);
    EXPECT_EQ(ask(second.port, "GET", "/api/v1/system/health").json()["status"].asString(),
              "ready");
    // Sessions live in memory and ended with the first program, so a new sign-in is needed. It
    // also shows that the user and the password were kept.
    Browser admin = signIn(second.port, "admin", "correct horse battery");
    EXPECT_EQ(api(second.port, admin, "GET", "/api/v1/settings").json()["theme"].asString(),
              "dark");
}

}  // namespace
}  // namespace ztl
