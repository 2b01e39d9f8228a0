// The real zentally-tray on a private X display (Xvfb), with private XDG folders and a
// stand-in browser that writes down what it is asked to open: one instance per user, the
// ledger opened once the server is ready, and a server that never outlives the tray,
// killed or not. Every wait is bounded; none stands in for a ready signal.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/file.h"
#include "core/testing.h"
#include "server/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto patience = 30s;  // a guard against hanging, not a measurement

// Polls `done` every 20 ms until it holds or `patience` has passed.
template <typename Done>
bool eventually(Done done) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A child process started with its own environment; killed and reaped if still running
// when the object goes.
class Child {
public:
    Child(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
          std::optional<std::pair<int, int>> passed = std::nullopt) {
        std::vector<char*> argv;
        std::vector<std::string> args = arguments;
        for (std::string& text : args) argv.push_back(text.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = environment;
        std::vector<char*> envp;
        for (std::string& text : env) envp.push_back(text.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (passed) posix_spawn_file_actions_adddup2(&actions, passed->first, passed->second);
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid > 0 && !code) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    bool started() const { return pid > 0; }
    pid_t id() const { return pid; }
    void signal(int number) { ::kill(pid, number); }

    // The exit code (128 + signal when killed) once the child has ended within the
    // patience; nothing while it still runs.
    std::optional<int> exitCode(bool wait = true) {
        if (code) return code;
        const auto end = std::chrono::steady_clock::now() + (wait ? patience : 0s);
        while (true) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return code;
            }
            if (std::chrono::steady_clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
    }

private:
    pid_t pid = -1;
    std::optional<int> code;
};

// The direct child of `parent` whose program is `name`, or -1.
pid_t childNamed(pid_t parent, const std::string& name) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        const std::string comm = line.substr(line.find('(') + 1, close - line.find('(') - 1);
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
        if (comm == name && ppid == parent) return static_cast<pid_t>(std::stol(pid));
    }
    return -1;
}

// Gone, or a zombie that nobody has reaped yet: either way it no longer runs.
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

class TrayProgram : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"config", "data/applications", "run", "home"})
            fs::create_directories(root / name);
        fs::permissions(root / "run", fs::perms::owner_all);
        // The stand-in browser, the default for http addresses in these private folders.
        std::ofstream(root / "browser")
            << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (root / "opened").string() << "'\n";
        fs::permissions(root / "browser", fs::perms::owner_all);
        std::ofstream(root / "data/applications/zentally-test-browser.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test browser\nExec="
            << (root / "browser").string()
            << " %u\nMimeType=x-scheme-handler/http;\nNoDisplay=true\n";
        std::ofstream(root / "leaks.supp") << "leak:libfontconfig.so\n";
        std::ofstream(root / "config/mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/http=zentally-test-browser.desktop\n";
        startDisplay();
    }

    void startDisplay() {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        display = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "9", "-nolisten", "tcp",
                                     "-screen", "0", "1024x768x24"},
            std::vector<std::string>{}, std::pair<int, int>{ends[1], 9});
        ::close(ends[1]);
        ASSERT_TRUE(display->started()) << "Xvfb is missing";
        // Xvfb writes the display's number once it accepts clients.
        const std::string number = ztl::program::readLine(ends[0]);
        ::close(ends[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        displayName = ":" + number.substr(0, number.find('\n'));
    }

    std::vector<std::string> environment() const {
        std::vector<std::string> variables;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string text = *variable;
            const std::string name = text.substr(0, text.find('='));
            if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name.starts_with("XDG_") ||
                name == "HOME" || name == "DBUS_SESSION_BUS_ADDRESS" ||
                name == "ZENTALLY_CONTAINER_BIND" || name == "LSAN_OPTIONS")
                continue;
            variables.push_back(text);
        }
        // Fontconfig keeps its caches for the life of the process; the leak checker of the
        // sanitizer build would count them against the tray.
        const char* leakOptions = std::getenv("LSAN_OPTIONS");
        variables.push_back(
            "LSAN_OPTIONS=" + (leakOptions != nullptr ? std::string(leakOptions) + ":" : "") +
            "suppressions=" + (root / "leaks.supp").string());
        for (const std::string& variable :
             {"DISPLAY=" + displayName, "XDG_CONFIG_HOME=" + (root / "config").string(),
              "XDG_DATA_HOME=" + (root / "data").string(),
              "XDG_RUNTIME_DIR=" + (root / "run").string(), "HOME=" + (root / "home").string(),
              std::string("GSETTINGS_BACKEND=memory"), std::string("NO_AT_BRIDGE=1")})
            variables.push_back(variable);
        return variables;
    }

    // The tray's configuration: the build tree's data, a free port.
    fs::path configure(std::uint16_t port) {
        const fs::path share = ztl::fixtures::shareDirectory();
        fs::create_directories(root / "config/zentally");
        std::ofstream(root / "config/zentally/config.yaml")
            << "app:\n  host: 127.0.0.1\n  port: " << port
            << "\ndatabase:\n  engine: sqlite\n  sqlite:\n    path: data/ledger.sqlite\n"
            << "paths:\n  languages: " << (share / "lang").string()
            << "\n  plugins: " << (share / "plugins").string()
            << "\n  themes: " << (share / "themes").string() << "\n";
        return root / "config/zentally/config.yaml";
    }

    std::unique_ptr<Child> tray(const std::vector<std::string>& options = {}) {
        std::vector<std::string> arguments = {(ztl::fixtures::buildTree() / "zentally-tray")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return std::make_unique<Child>(arguments, environment());
    }

    std::string opened() const {
        return fs::exists(root / "opened") ? ztl::readFile(root / "opened") : "";
    }

    ztl::fixtures::TemporaryDirectory directory;
    const fs::path root = directory.path();
    std::unique_ptr<Child> display;
    std::string displayName;
};

TEST_F(TrayProgram, OneInstanceOpensTheLedgerAndTakesTheServerAlongWhenItEnds) {
    const struct {
        int signal;
        int exitCode;  // of the tray
    } cases[] = {
        {SIGKILL, 128 + SIGKILL},  // no chance to clean up: the server still goes
        {SIGTERM, 0},              // the session's end: an orderly stop
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        fs::remove(root / "opened");
        const std::uint16_t port = ztl::client::freePort();
        configure(port);
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";

        auto first = tray({"--open"});
        ASSERT_TRUE(first->started());
        ASSERT_TRUE(eventually([&] { return !opened().empty(); }))
            << "the browser was never opened";
        EXPECT_EQ(opened(), url + "\n");
        const pid_t server = childNamed(first->id(), "zentally");
        ASSERT_GT(server, 0);
        EXPECT_TRUE(ztl::client::ask(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").answered);

        auto second = tray({"--open"});
        EXPECT_EQ(second->exitCode(), std::optional<int>(0));
        EXPECT_EQ(first->exitCode(false), std::nullopt) << "the first tray ended";
        EXPECT_EQ(childNamed(first->id(), "zentally"), server);
        EXPECT_EQ(opened(), url + "\n");  // the second start opened nothing

        first->signal(c.signal);
        EXPECT_EQ(first->exitCode(), std::optional<int>(c.exitCode));
        EXPECT_TRUE(eventually([&] { return ended(server); })) << "the server outlived the tray";
        EXPECT_FALSE(ztl::client::ask(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").answered);
    }
}

TEST_F(TrayProgram, OpensTheServerThatRunsForItsConfigurationAndLeavesItRunning) {
    // Started as the systemd user unit starts it: the same configuration, not by the tray.
    std::uint16_t port = 0;
    auto unit = ztl::program::listen([&](std::uint16_t chosen) { return configure(chosen); },
                                     "127.0.0.1", {}, port);
    ASSERT_TRUE(unit);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";

    auto tray = this->tray({"--open"});
    ASSERT_TRUE(tray->started());
    ASSERT_TRUE(eventually([&] { return !opened().empty(); })) << "the browser was never opened";
    EXPECT_EQ(opened(), url + "\n");
    EXPECT_EQ(childNamed(tray->id(), "zentally"), -1) << "the tray started a second server";

    // Its notice is up; the session's end still ends the tray, and the server stays.
    tray->signal(SIGTERM);
    EXPECT_EQ(tray->exitCode(), std::optional<int>(0));
    EXPECT_EQ(ztl::client::ask(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").status, 303);
    unit->signal(SIGTERM);
    EXPECT_EQ(unit->wait(), 0);
}

}  // namespace
