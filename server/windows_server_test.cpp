// The real zentally.exe started as the tray starts it: in a kill-on-close job with the
// shutdown event and the startup pipe as its only inherited handles. The test reads the
// startup answer, walks the HTTP road a browser takes (setup, sign-in, an account and an
// expense, a backup download and its restore) over loopback, then signals the event and
// expects an orderly exit. Runs under Wine on the build machine.
#include <winsock2.h>
#include <ws2tcpip.h>
// winsock2.h before windows.h, which would bring the old socket header.
#include <windows.h>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/file.h"
#include "core/gzip.h"
#include "core/json.h"
#include "platform/launcher.h"
#include "platform/platform.h"
#include "server/test_client.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ztl::client::BoundSocket;

// Generous bounds against hanging, not measurements: Wine starts a process in seconds.
constexpr auto answerLimit = 60s;
constexpr std::chrono::milliseconds receiveLimit = 60s;

// An answer; its body is read as JSON only where it must be.
struct Reply : ztl::client::Reply {
    // The JSON of the body; fails the test when the body is none.
    const Json::Value& json() const {
        EXPECT_TRUE(holdsJson()) << body;
        return ztl::client::Reply::json();
    }
};

// Starts Winsock before the first test and ends it after the last, because the socket helpers rely
// on it being up.
class Sockets : public testing::Environment {
public:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override { WSACleanup(); }
};
// Registered during static initialisation, hence before the tests run; googletest takes ownership
// of the object and deletes it.
const auto* const sockets = testing::AddGlobalTestEnvironment(new Sockets);

Reply ask(std::uint16_t port, const std::string& method, const std::string& target,
          const ztl::client::Headers& headers = {}, const std::string& body = "") {
    Reply reply{ztl::client::request(port, method, target, headers, body, receiveLimit)};
    EXPECT_TRUE(reply.answered) << method << " " << target;
    return reply;
}

// The scripts a page names: its module script and the parts it preloads.
std::vector<std::string> namedScripts(const std::string& page) {
    std::vector<std::string> scripts;
    for (const std::string marker : {"src=\"/assets/js/", "href=\"/assets/js/"}) {
        for (std::size_t at = page.find(marker); at != std::string::npos;
             at = page.find(marker, at + 1)) {
            const std::size_t start = at + marker.find('/');
            scripts.push_back(page.substr(start, page.find('"', start) - start));
        }
    }
    EXPECT_FALSE(scripts.empty());
    return scripts;
}

using ztl::client::Browser;

Browser signIn(std::uint16_t port, const std::string& username, const std::string& password) {
    const Browser browser = ztl::client::signIn(port, username, password, receiveLimit);
    EXPECT_FALSE(browser.cookie.empty()) << username;
    return browser;
}

Reply api(std::uint16_t port, const Browser& browser, const std::string& method,
          const std::string& path, const std::string& body = "",
          const std::string& type = "application/json") {
    Reply reply{ztl::client::call(port, &browser, method, path, body, type, receiveLimit)};
    EXPECT_TRUE(reply.answered) << method << " " << path;
    return reply;
}

class WindowsServerTest : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // A folder name outside the system's code page: every path the server builds from
        // the configuration's location must keep it.
        folder =
            fs::temp_directory_path() / (L"zentally-J\u00f6rg-\u03a9-" + std::to_wstring(random()));
        fs::create_directories(folder);
    }
    // The server goes first, because Windows refuses to delete files that a running process holds
    // open. Removal errors are ignored, so cleaning up cannot fail a test.
    void TearDown() override {
        child.reset();  // ends a server that a failed test left running
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

public:
    // Where zentally.exe and share\zentally are: the build tree (the tests live in its tests
    // folder, the programs at its top), or an installation named by ZENTALLY_PROGRAM_DIR,
    // so that the installer's result goes through the same road.
    static fs::path buildTree() {
        if (const wchar_t* installed = _wgetenv(L"ZENTALLY_PROGRAM_DIR"); installed && *installed)
            return fs::path(installed);
        return ztl::platform::executablePath().parent_path().parent_path();
    }

protected:
    // The database path is relative, while the resource paths point into the build tree. Those are
    // in single quotes because YAML then takes the backslashes of Windows paths literally.
    fs::path writeConfig(std::uint16_t port) {
        const fs::path share = buildTree() / "share" / "zentally";
        const fs::path file = folder / "config.yaml";
        std::ofstream(file)
            << "app:\n  host: 127.0.0.1\n  port: " << port
            << "\ndatabase:\n  engine: sqlite\n  sqlite:\n    path: data/zentally.sqlite\n"
               "paths:\n  languages: '"
            << (share / "lang").string() << "'\n  plugins: '" << (share / "plugins").string()
            << "'\n  themes: '" << (share / "themes").string() << "'\n";
        return file;
    }

    // Starts the server and returns its startup answer (empty when none came in time).
    std::string start(const fs::path& config,
                      const fs::path& program = buildTree() / "zentally.exe") {
        child = ztl::platform::ServerChild::launch(program, config);
        process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, child->pid());
        const auto deadline = std::chrono::steady_clock::now() + answerLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::optional<std::string> answer = child->readStartupAnswer()) {
                child->closeStartupPipe();
                return *answer;
            }
            std::this_thread::sleep_for(20ms);
        }
        return "";
    }

    // start() for a program Wine has just been given or has just moved: for a moment after it
    // copies or moves a folder, Wine may refuse to start a program in it ("Internal error"),
    // as it refuses to move one whose program has just ended. Tried for at most ten seconds.
    std::string startSettled(const fs::path& config, const fs::path& program) {
        for (int attempt = 1;; ++attempt) {
            try {
                return start(config, program);
            } catch (const std::system_error&) {
                if (attempt == 100) throw;
                std::this_thread::sleep_for(100ms);
            }
        }
    }

    // The server's exit code once it has ended, or -1 when it did not end in time.
    int exitCode() {
        // An early return leaves the process handle open; the normal path closes it, so call this
        // once per start.
        if (!child->waitForEnd(20s)) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        CloseHandle(process);
        return static_cast<int>(code);
    }

    fs::path folder;
    std::unique_ptr<ztl::platform::ServerChild> child;
    // Opened by start and closed by exitCode.
    HANDLE process = nullptr;
};

// First-run setup as the browser completes it; gives the setup page.
Reply completeSetup(std::uint16_t port) {
    EXPECT_EQ(ask(port, "GET", "/api/v1/system/health").json()["status"].asString(), "setup");
    Reply setupPage = ask(port, "GET", "/setup");
    EXPECT_EQ(setupPage.status, 200);
    const std::string marker = "name=\"csrf\" value=\"";
    const std::size_t at = setupPage.body.find(marker);
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return setupPage;
    Reply setup =
        ask(port, "POST", "/setup", {{"Content-Type", "application/x-www-form-urlencoded"}},
            "csrf=" + setupPage.body.substr(at + marker.size(), 64) +
                "&lang=en_US&theme=default&instance_name=Home&default_currency="
                "&username=admin&password=correct+horse+battery");
    EXPECT_EQ(setup.status, 303) << setup.body;
    return setupPage;
}

TEST_F(WindowsServerTest, ServesTheLedgerAndStopsOnTheShutdownEvent) {
    std::uint16_t port = BoundSocket(false).port;
    const std::string answer = start(writeConfig(port));
    ASSERT_EQ(answer, "R127.0.0.1:" + std::to_string(port) + "\n");

    const Reply setupPage = completeSetup(port);
    ASSERT_FALSE(testing::Test::HasFailure());
    // Setup wrote the configuration file through the atomic replacement.
    EXPECT_TRUE(fs::exists(folder / "config.yaml"));

    Browser admin = signIn(port, "admin", "correct horse battery");
    // The pages' scripts are part of the installation, not only of the Linux build: each one a
    // page names is served, and compressed for a browser that takes gzip.
    for (const Reply& page : {setupPage, api(port, admin, "GET", "/")}) {
        std::size_t served = 0;
        for (const std::string& script : namedScripts(page.body)) {
            Reply plain = ask(port, "GET", script);
            EXPECT_EQ(plain.status, 200) << script;
            Reply packed = ask(port, "GET", script, {{"Accept-Encoding", "gzip"}});
            EXPECT_EQ(packed.header("Content-Encoding"), plain.body.size() >= 256 ? "gzip" : "");
            EXPECT_EQ(packed.has("Content-Encoding") ? ztl::gunzip(packed.body) : packed.body,
                      plain.body)
                << script;
            served += plain.body.size();
        }
        EXPECT_GT(served, 10000u);
    }
    std::string euro;
    const Reply currencies = api(port, admin, "GET", "/api/v1/lookups/currencies?page=1");
    for (const Json::Value& row : currencies.json())
        if (row["label"].asString() == "Euro (EUR)") euro = row["id"].asString();
    ASSERT_FALSE(euro.empty());
    const std::string adminId = api(port, admin, "GET", "/api/v1/auth/me").json()["id"].asString();
    Reply account = api(
        port, admin, "POST", "/api/v1/accounts/current",
        R"({"name":"Main","amount":100,"id_user":)" + adminId + R"(,"id_currency":)" + euro + "}");
    ASSERT_EQ(account.status, 201) << account.body;
    const std::string accountId = account.json()["id"].asString();
    auto addExpense = [&](const std::string& name, const std::string& amount) {
        Reply expense = api(port, admin, "POST", "/api/v1/expenses",
                            R"({"name":")" + name + R"(","amount":)" + amount +
                                R"(,"date":1700000000,"id_account":)" + accountId +
                                R"(,"id_currency":)" + euro + "}");
        EXPECT_EQ(expense.status, 201) << expense.body;
    };
    auto balance = [&] {
        return api(port, admin, "GET", "/api/v1/accounts/current/" + accountId)
            .json()["amount"]
            .asDouble();
    };
    addExpense("Bread", "2.5");
    EXPECT_DOUBLE_EQ(balance(), 97.5);

    Reply backup = api(port, admin, "GET", "/api/v1/settings/backup");
    ASSERT_EQ(backup.status, 200);
    ASSERT_EQ(backup.body.compare(0, 16, std::string("SQLite format 3\0", 16)), 0);

    addExpense("Cheese", "7.5");
    EXPECT_DOUBLE_EQ(balance(), 90.0);
    Reply restore = api(port, admin, "POST", "/api/v1/settings/restore", backup.body,
                        "application/vnd.sqlite3");
    ASSERT_EQ(restore.status, 204) << restore.body;
    admin = signIn(port, "admin", "correct horse battery");
    EXPECT_DOUBLE_EQ(balance(), 97.5);

    Reply about = api(port, admin, "GET", "/about");
    EXPECT_NE(about.body.find("Windows build "), std::string::npos);
    EXPECT_NE(about.body.find("x86_64"), std::string::npos);

    child->requestStop();
    EXPECT_EQ(exitCode(), 0);
}

// Runs `step` (which reports its failure in its argument) until it succeeds, for at most ten
// seconds: Wine lets go of an ended program's files a moment after its end is reported, so a
// rename or a removal right after it may still be refused. The last failure, or none.
template <typename Step>
std::error_code onceWineLetsGo(Step step) {
    std::error_code failure = std::make_error_code(std::errc::io_error);
    for (int attempt = 0; failure && attempt < 100; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(100ms);
        failure.clear();
        step(failure);
    }
    return failure;
}

TEST_F(WindowsServerTest, APortableFolderMovesAfterSetup) {
    // The programs and their data unpacked into a folder, first-run setup on the defaults
    // (which listen on 8080), then the folder moved. The configuration lives in the folder,
    // or apart from it as the tray keeps it; either way the moved programs serve the ledger.
    for (const bool beside : {true, false}) {
        SCOPED_TRACE(beside ? "the configuration in the folder" : "the configuration apart");
        const fs::path unpacked = folder / (beside ? "Zentally" : "Zentally apart");
        const fs::path moved = folder / (beside ? "Moved" : "Moved apart");
        fs::create_directories(unpacked);
        fs::copy_file(buildTree() / "zentally.exe", unpacked / "zentally.exe");
        fs::copy(buildTree() / "share", unpacked / "share", fs::copy_options::recursive);
        const fs::path apart = folder / "Local AppData" / "Zentally";
        fs::create_directories(apart);
        const fs::path config = (beside ? unpacked : apart) / "config.yaml";

        const std::string answer = startSettled(config, unpacked / "zentally.exe");
        if (answer.find("ECannot listen on 127.0.0.1:8080") == 0)
            GTEST_SKIP() << "port 8080 is in use";
        ASSERT_EQ(answer, "R127.0.0.1:8080\n");
        completeSetup(8080);
        child->requestStop();
        ASSERT_EQ(exitCode(), 0);
        ASSERT_TRUE(fs::exists(config));

        child.reset();
        // Only the port of what setup wrote changes: 8080 may be taken by now.
        std::string written = ztl::readFile(config);
        const std::size_t at = written.find("port: 8080\n");
        ASSERT_NE(at, std::string::npos) << written;
        const std::uint16_t port = BoundSocket(false).port;
        written.replace(at, 10, "port: " + std::to_string(port));
        std::ofstream(config, std::ios::binary) << written;
        const std::error_code renamed =
            onceWineLetsGo([&](std::error_code& failure) { fs::rename(unpacked, moved, failure); });
        ASSERT_FALSE(renamed) << renamed.message();
        const fs::path file = beside ? moved / "config.yaml" : config;
        ASSERT_EQ(startSettled(file, moved / "zentally.exe"),
                  "R127.0.0.1:" + std::to_string(port) + "\n");
        EXPECT_EQ(ask(port, "GET", "/api/v1/system/health").json()["status"].asString(), "ready");
        const Browser admin = signIn(port, "admin", "correct horse battery");
        EXPECT_EQ(api(port, admin, "GET", "/").status, 200);
        child->requestStop();
        EXPECT_EQ(exitCode(), 0);
        const std::error_code removed =
            onceWineLetsGo([&](std::error_code& failure) { fs::remove_all(apart, failure); });
        ASSERT_FALSE(removed) << removed.message();
    }
}

TEST_F(WindowsServerTest, APortInUseIsReportedThroughThePipe) {
    // Stays in scope, and so keeps listening, until the test ends; the server therefore meets an
    // occupied port.
    BoundSocket taken(true);
    const std::string answer = start(writeConfig(taken.port));
    // Just this prefix is compared, since the reason after it is the system's own text.
    const std::string expected = "ECannot listen on 127.0.0.1:" + std::to_string(taken.port) + ": ";
    EXPECT_EQ(answer.rfind(expected, 0), 0u) << answer;
    EXPECT_EQ(answer.back(), '\n');
    EXPECT_EQ(exitCode(), 1);
}

// Wine stands in for Windows on the build machine; where it does not behave as Windows
// does, the check says so and is skipped there.
bool underWine() {
    // Wine's ntdll exports wine_get_version and the one in Windows does not. GetModuleHandleW adds
    // no reference, so nothing has to be released.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

TEST_F(WindowsServerTest, TheServerEndsWithAKilledLauncher) {
    const fs::path config = writeConfig(BoundSocket(false).port);
    const fs::path pidFile = folder / "server.pid";
    std::wstring commandLine =
        L"\"" +
        (ztl::platform::executablePath().parent_path() / "windows_launcher_helper.exe").wstring() +
        L"\" \"" + config.wstring() + L"\" \"" + pidFile.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION launcher{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &launcher));
    CloseHandle(launcher.hThread);
    DWORD serverId = 0;
    const auto deadline = std::chrono::steady_clock::now() + answerLimit;
    while (serverId == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        std::ifstream(pidFile) >> serverId;
    }
    HANDLE server =
        serverId ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, serverId) : nullptr;
    TerminateProcess(launcher.hProcess, 9);
    WaitForSingleObject(launcher.hProcess, INFINITE);
    CloseHandle(launcher.hProcess);
    ASSERT_NE(server, nullptr) << "the launcher did not report its server";
    const bool ended = WaitForSingleObject(server, 10000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(server, 1);
    CloseHandle(server);
    if (!ended && underWine())
        GTEST_SKIP() << "Wine does not end a job's processes when its last handle closes";
    EXPECT_TRUE(ended);
}

// Runs zentally.exe in launcher mode with `event` as it stands for the event handle and a
// startup pipe of its own, and returns the server's answer (empty when none came in time)
// and its exit code. A server that took the event and runs is ended here.
std::pair<std::string, int> launchWithEventText(const fs::path& config, const std::wstring& event) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE reading = nullptr;
    HANDLE writing = nullptr;
    if (!CreatePipe(&reading, &writing, &inheritable, 0)) return {"no pipe", -1};
    SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
    const fs::path program = WindowsServerTest::buildTree() / "zentally.exe";
    std::wstring commandLine = L"\"" + program.wstring() + L"\" -c \"" + config.wstring() +
                               L"\" --windows-helper-handles " + event + L" " +
                               std::to_wstring(reinterpret_cast<std::uintptr_t>(writing));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    CloseHandle(writing);
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + answerLimit;
    while (started && answer.empty() && std::chrono::steady_clock::now() < deadline) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(reading, nullptr, 0, nullptr, &waiting, nullptr)) break;
        if (waiting == 0) {
            std::this_thread::sleep_for(20ms);
            continue;
        }
        answer.resize(waiting);
        DWORD read = 0;
        ReadFile(reading, answer.data(), waiting, &read, nullptr);
        answer.resize(read);
    }
    CloseHandle(reading);
    if (!started) return {"not started", -1};
    DWORD code = 0;
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {answer, static_cast<int>(code)};
}

TEST_F(WindowsServerTest, AnEventHandleMustBeADecimalNumberAndNothingMore) {
    // A valid event: only the text around its number is wrong. "-1" would otherwise name
    // the server process itself, a handle that is always valid and never signalled.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    const std::wstring number = std::to_wstring(reinterpret_cast<std::uintptr_t>(event));
    const fs::path config = writeConfig(BoundSocket(false).port);
    for (const std::wstring& text :
         {std::wstring(L"-1x"), std::wstring(L"-1"), number + L"x", L"+" + number}) {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        const auto [answer, code] = launchWithEventText(config, text);
        EXPECT_EQ(answer.rfind("ECannot create shutdown event: ", 0), 0u) << answer;
        EXPECT_EQ(code, 1);
    }
    CloseHandle(event);
}

TEST_F(WindowsServerTest, AnInvalidConfigurationIsReportedThroughThePipe) {
    // Port 0 cannot be served, so the server must report the error through the pipe and exit with
    // 1, before it listens.
    std::ofstream(folder / "config.yaml") << "app:\n  port: 0\n";
    const std::string answer = start(folder / "config.yaml");
    EXPECT_EQ(answer.front(), 'E') << answer;
    EXPECT_EQ(answer.back(), '\n');
    EXPECT_EQ(exitCode(), 1);
}

}  // namespace
