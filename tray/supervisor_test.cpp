// The supervisor's state machine against a stand-in server (fake_server.cpp) that answers
// as each case's script says: ready, failure, garbage, too short, nothing, or an early end.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

class SupervisorTest : public testing::Test {
protected:
    // The stand-in's script: the answer it writes, then what it does.
    void script(const std::string& answer, const std::string& then) {
        std::ofstream(config) << answer << "\n" << then << "\n";
    }

    ztl::ServerProcess supervisor(std::chrono::milliseconds startup = patience) {
        return ztl::ServerProcess(
            ztl::fixtures::buildTree() / "tests/fake_server",
            [this](const std::string& url) { opened.push_back(url); },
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
        script(c.answer, c.then);
        ztl::ServerProcess server = supervisor(c.startup);
        server.start(config);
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

TEST_F(SupervisorTest, AStubbornServerDiesWithAKilledLauncher) {
    // The server ignores its shutdown handle, so only its bond to the launcher's life can
    // end it. The launcher is a forked copy of this test, killed once the server runs.
    script("R127.0.0.1:8080\\n", "stubborn");
    ztl::ServerProcess server = supervisor();
    const pid_t launcher = ::fork();
    ASSERT_GE(launcher, 0);
    if (launcher == 0) {
        try {
            server.start(config);
        } catch (...) {
            ::_exit(1);
        }
        while (true) ::pause();
    }
    std::string pid;
    const auto end = std::chrono::steady_clock::now() + patience;
    while (pid.empty() && std::chrono::steady_clock::now() < end) {
        if (fs::exists(root / "pid")) pid = ztl::readFile(root / "pid");
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(pid.empty()) << "the server never ran";
    ASSERT_EQ(::kill(launcher, SIGKILL), 0);
    ASSERT_EQ(::waitpid(launcher, nullptr, 0), launcher);

    // Orphaned, the server is gone, or a zombie until someone reaps it.
    const fs::path stat = "/proc/" + pid.substr(0, pid.find('\n')) + "/stat";
    const auto gone = [&] {
        if (!fs::exists(stat)) return true;
        const std::string line = ztl::readFile(stat);
        const std::size_t close = line.rfind(')');
        return close + 2 < line.size() && line[close + 2] == 'Z';
    };
    const auto limit = std::chrono::steady_clock::now() + patience;
    while (!gone() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(gone()) << "the server outlived its launcher";
    if (!gone()) ::kill(std::stoi(pid), SIGKILL);
}

TEST_F(SupervisorTest, AServerThatCannotBeRunIsReportedAndLeavesNothing) {
    ztl::ServerProcess server(root / "missing", [](const std::string&) {});
    try {
        server.start(config);
        ADD_FAILURE() << "started";
    } catch (const std::system_error& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot launch zentally: No such file or directory");
    }
    EXPECT_FALSE(server.exists());
    EXPECT_FALSE(server.running());
}

}  // namespace
