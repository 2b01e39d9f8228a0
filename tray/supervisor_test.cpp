// The supervisor's state machine against a stand-in server (fake_server.cpp) that answers
// as each case's script says: ready, failure, garbage, too short, nothing, or an early end.
// The bodies are the same on Linux and Windows; only starting and killing a launcher and
// looking at handles differ.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/file.h"
#include "core/testing.h"
#include "tray/tray.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long a test waits for something that should happen at once: a guard against
// hanging, not a measurement.
constexpr auto patience = 20s;

#ifdef _WIN32
// Wine stands in for Windows on the build machine; where it does not behave as Windows
// does, the check says so and is skipped there.
bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

const char* const fakeServer = "tests/fake_server.exe";
#else
const char* const fakeServer = "tests/fake_server";
#endif

class SupervisorTest : public testing::Test {
protected:
    // The stand-in's script: the answer it writes, then what it does.
    void script(const std::string& answer, const std::string& then) {
        std::ofstream(config) << answer << "\n" << then << "\n";
    }

    ztl::ServerProcess supervisor(std::chrono::milliseconds startup = patience) {
        return ztl::ServerProcess(
            ztl::fixtures::buildTree() / fakeServer,
            [this](const std::string& url) { opened.push_back(url); },
            [this](const std::string& text) { notices.push_back(text); },
            ztl::SupervisionLimits{startup, 2000ms, 2000ms});
    }

    // Polls every 10 ms, as the tray's timer would, until `done` holds or a poll throws;
    // gives the exception's text, empty when none.
    template <typename Done>
    std::string pollUntil(ztl::ServerProcess& server, Done done) {
        const auto end = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < end) {
            try {
                server.poll();
            } catch (const std::exception& error) {
                return error.what();
            }
            if (done()) return "";
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "nothing happened in time";
        return "";
    }

    std::string report() {
        return fs::exists(root / "report") ? ztl::readFile(root / "report") : "";
    }

    ztl::fixtures::TemporaryDirectory directory;
    const fs::path root = directory.path();
    const fs::path config = root / "config.yaml";
    std::vector<std::string> opened;
    std::vector<std::string> notices;
};

TEST_F(SupervisorTest, StartupAnswers) {
    const auto never = [] { return false; };
    const struct {
        std::string answer;  // "\n" written as backslash-n
        std::string then;
        std::chrono::milliseconds startup;
        std::string url;    // after the answer
        std::string error;  // the first poll failure
        bool idle;          // no child left after the failure
        bool stopped;       // the server saw the orderly stop request
    } cases[] = {
        // A ready server is left alone; the ready-then-end case shows that it is watched.
        {"R127.0.0.1:8080\\n", "exit", patience, "http://127.0.0.1:8080/",
         "Zentally exited unexpectedly", true, false},
        {"R0.0.0.0:8080\\n", "exit", patience, "http://127.0.0.1:8080/",
         "Zentally exited unexpectedly", true, false},
        {"ECannot listen on 127.0.0.1:8080: Address already in use\\n", "exit", patience, "",
         "Zentally startup failed.\n\nCannot listen on 127.0.0.1:8080: Address already in use",
         true, false},
        {"Eline one\\nline two\\n", "exit", patience, "",
         "Zentally startup failed.\n\nline one\nline two", true, false},
        {"R[::1]:8080\\n", "stay", patience, "",
         "The listening address cannot be opened in a browser", false, false},
        {"Xgarbage\\n", "stay", patience, "", "Invalid server startup response", false, false},
        {"R127.0.0.1:8080", "stay", patience, "", "Invalid server startup response", false, false},
        {"R\\n", "stay", patience, "", "Invalid server startup response", false, false},
        {"", "exit", patience, "", "Zentally exited unexpectedly", true, false},
        {"", "stay", 300ms, "", "Zentally did not start within 20 seconds", true, true},
        {"", "stubborn", 300ms, "", "Zentally did not start within 20 seconds", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer + " / " + c.then);
        fs::remove(root / "report");
        fs::remove(root / "pid");
        script(c.answer, c.then);
        ztl::ServerProcess server = supervisor(c.startup);
        server.start(config);
        if (c.startup < patience) {
            // The short deadline is for the answer, not for starting a process, which takes
            // a while on a loaded machine (under Wine more so): the stand-in must be
            // running, or the orderly stop would find nobody to see it.
            const auto end = std::chrono::steady_clock::now() + patience;
            while (!fs::exists(root / "pid") && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(server.exists());
        EXPECT_EQ(server.url, "");
        if (!c.url.empty()) {
            EXPECT_EQ(pollUntil(server, [&] { return !server.url.empty(); }), "");
            EXPECT_EQ(server.url, c.url);
        }
        EXPECT_EQ(pollUntil(server, never), c.error);
        EXPECT_EQ(server.exists(), !c.idle);
        if (c.idle) {
            EXPECT_EQ(server.url, "");
        }
        EXPECT_EQ(report().find("stopped") != std::string::npos, c.stopped) << report();
        EXPECT_TRUE(opened.empty());
        server.stop();
        EXPECT_FALSE(server.exists());
    }
}

TEST_F(SupervisorTest, StopIsOrderlyAndKillsOnlyWhenIgnored) {
    for (const std::string then : {"stay", "stubborn"}) {
        fs::remove(root / "report");
        script("R127.0.0.1:8080\\n", then);
        ztl::ServerProcess server = supervisor();
        server.start(config);
        ASSERT_EQ(pollUntil(server, [&] { return !server.url.empty(); }), "");
        EXPECT_TRUE(server.running());
        const auto before = std::chrono::steady_clock::now();
        server.stop();
        const auto took = std::chrono::steady_clock::now() - before;
        EXPECT_FALSE(server.exists());
        EXPECT_FALSE(server.running());
        EXPECT_EQ(server.url, "");
        const bool orderly = then == "stay";
        EXPECT_EQ(report().find("stopped") != std::string::npos, orderly) << report();
        // The stubborn server was killed only after the whole orderly wait.
        if (!orderly) {
            EXPECT_GE(took, 2000ms);
        }
        server.poll();  // idle: nothing to report
    }
}

TEST_F(SupervisorTest, OpenBeforeReadyOpensTheBrowserOnceItIsReady) {
    script("R0.0.0.0:8080\\n", "stay");
    ztl::ServerProcess server = supervisor();
    server.open(config);
    server.open(config);  // a second click before the answer starts no second server
    EXPECT_TRUE(server.openWhenReady);
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(pollUntil(server, [&] { return !server.url.empty(); }), "");
    EXPECT_EQ(opened, std::vector<std::string>{"http://127.0.0.1:8080/"});
    EXPECT_FALSE(server.openWhenReady);
    for (int i = 0; i < 5; ++i) server.poll();
    EXPECT_EQ(opened.size(), 1u);

    server.open(config);  // ready: opens at once, same server
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(ztl::readFile(root / "starts"), "start\n");
    server.stop();
}

#ifdef _WIN32
TEST_F(SupervisorTest, ChildGetsOnlyTheTwoHandlesAndRunsInAJob) {
    // The write end of a pipe this process leaves inheritable must still not reach the
    // server: once this process has closed its copy, the pipe must report no writer left.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE strayRead = nullptr;
    HANDLE strayWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&strayRead, &strayWrite, &inheritable, 0));
    script("R127.0.0.1:8080\\n", "stay");
    ztl::ServerProcess server = supervisor();
    server.start(config);
    ASSERT_EQ(pollUntil(server, [&] { return !server.url.empty(); }), "");
    CloseHandle(strayWrite);
    DWORD waiting = 0;
    const bool strayReachedTheServer =
        PeekNamedPipe(strayRead, nullptr, 0, nullptr, &waiting, nullptr) != 0;
    CloseHandle(strayRead);
    EXPECT_EQ(report(), "event pipe job\n");
    server.stop();
    if (strayReachedTheServer && underWine())
        GTEST_SKIP() << "Wine passes every inheritable handle, not only the listed ones";
    EXPECT_FALSE(strayReachedTheServer) << "the server inherited a handle it was not given";
}
#else
TEST_F(SupervisorTest, ChildGetsOnlyTheTwoHandlesAndItsOwnGroup) {
    // A descriptor this process leaves inheritable must still not reach the server.
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    script("R127.0.0.1:8080\\n", "stay");
    ztl::ServerProcess server = supervisor();
    server.start(config);
    ASSERT_EQ(pollUntil(server, [&] { return !server.url.empty(); }), "");
    ::close(stray);

    std::istringstream words(report());
    std::vector<std::string> seen;
    for (std::string word; words >> word;) seen.push_back(word);
    ASSERT_EQ(seen.size(), 6u) << report();  // 0, 1, 2, the event, the pipe, the group
    EXPECT_EQ(seen[0] + seen[1] + seen[2], "012");
    EXPECT_NE(seen[3], std::to_string(stray));
    EXPECT_NE(seen[4], std::to_string(stray));
    EXPECT_EQ(seen[5], "group");
    server.stop();
}

#endif

// A launcher other than this test process, to be killed while its server runs: on Linux a
// forked copy of this test, on Windows a small program that starts the stand-in as the tray
// does (supervising_launcher.cpp).
class Launcher {
public:
    Launcher(ztl::ServerProcess& server, const fs::path& config);
    ~Launcher();
    // Ends the launcher at once, as a crash would; true when it has ended.
    bool kill();

private:
#ifdef _WIN32
    PROCESS_INFORMATION process{};
#else
    pid_t process = -1;
#endif
};

#ifdef _WIN32
Launcher::Launcher(ztl::ServerProcess&, const fs::path& config) {
    const fs::path program = ztl::fixtures::buildTree() / "tests/supervising_launcher.exe";
    std::wstring commandLine = L"\"" + program.wstring() + L"\" \"" + config.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        ADD_FAILURE() << "cannot start the launcher: " << GetLastError();
}

Launcher::~Launcher() {
    if (!process.hProcess) return;
    TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

bool Launcher::kill() {
    return process.hProcess && TerminateProcess(process.hProcess, 1) &&
           WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0;
}

bool processGone(const std::string& pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, std::stoul(pid));
    if (!process) return true;
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

void killProcess(const std::string& pid) {
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, std::stoul(pid))) {
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
}
#else
Launcher::Launcher(ztl::ServerProcess& server, const fs::path& config) {
    process = ::fork();
    if (process < 0) ADD_FAILURE() << "cannot fork";
    if (process == 0) {
        try {
            server.start(config);
        } catch (...) {
            ::_exit(1);
        }
        while (true) ::pause();
    }
}

Launcher::~Launcher() {
    if (process > 0 && ::kill(process, SIGKILL) == 0) ::waitpid(process, nullptr, 0);
}

bool Launcher::kill() {
    if (process <= 0 || ::kill(process, SIGKILL) != 0) return false;
    const bool reaped = ::waitpid(process, nullptr, 0) == process;
    process = -1;
    return reaped;
}

// Gone, or a zombie until someone reaps it.
bool processGone(const std::string& pid) {
    const fs::path stat = "/proc/" + pid + "/stat";
    if (!fs::exists(stat)) return true;
    const std::string line = ztl::readFile(stat);
    const std::size_t close = line.rfind(')');
    return close + 2 < line.size() && line[close + 2] == 'Z';
}

void killProcess(const std::string& pid) { ::kill(std::stoi(pid), SIGKILL); }
#endif

TEST_F(SupervisorTest, AStubbornServerDiesWithAKilledLauncher) {
    // The server ignores its shutdown handle, so only its bond to the launcher's life can
    // end it.
    script("R127.0.0.1:8080\\n", "stubborn");
    ztl::ServerProcess server = supervisor();
    Launcher launcher(server, config);
    std::string pid;
    const auto end = std::chrono::steady_clock::now() + patience;
    while (pid.empty() && std::chrono::steady_clock::now() < end) {
        if (fs::exists(root / "pid")) {
            const std::string text = ztl::readFile(root / "pid");
            if (text.find('\n') != std::string::npos) pid = text.substr(0, text.find('\n'));
        }
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(pid.empty()) << "the server never ran";
    ASSERT_TRUE(launcher.kill());

    const auto limit = std::chrono::steady_clock::now() + patience;
    while (!processGone(pid) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(processGone(pid)) << "the server outlived its launcher";
    if (!processGone(pid)) killProcess(pid);
}

TEST_F(SupervisorTest, AServerThatCannotBeRunIsReportedAndLeavesNothing) {
    ztl::ServerProcess server(
        root / "missing", [](const std::string&) {}, [](const std::string&) {});
    try {
        server.start(config);
        ADD_FAILURE() << "started";
    } catch (const std::system_error& error) {
#ifdef _WIN32
        EXPECT_EQ(
            std::string(error.what()),
            "Cannot launch zentally.exe: " + std::system_category().message(ERROR_FILE_NOT_FOUND));
#else
        EXPECT_EQ(std::string(error.what()), "Cannot launch zentally: No such file or directory");
#endif
    }
    EXPECT_FALSE(server.exists());
    EXPECT_FALSE(server.running());
}

}  // namespace
