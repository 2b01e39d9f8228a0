// The real zentally program, started as a child process: command line, start-up failures,
// console and launcher modes, the bind rules and the orderly stop. Every test waits for
// the program's ready line or its exit, never for a time.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/testing.h"
#include "core/version.h"
#include "server/test_support.h"

namespace {

namespace fs = std::filesystem;
using ztl::client::Reply;
using ztl::program::Descriptor;
using ztl::program::Environment;
using ztl::program::Pipe;
using ztl::program::Process;
using ztl::program::readLine;

// A separate copy of the program's text: changing the wording on one side alone makes
// HelpAndVersion fail.
const std::string usage =
    "Usage: zentally -c <config.yaml>\n"
    "       zentally --help | --version\n"
    "  -c <file>  Load configuration or start local setup.\n";
const std::string argumentError = "Expected -c <config.yaml>. Use --help for usage.\n";

// Gives each test a folder of its own holding a small installation, so one test's configuration
// and database can't leak into the next. The tests run the built program as a child and judge it
// by its output, exit status and answers over the network.
class Entry : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"lang", "plugins", "themes"}) fs::create_directories(root / name);
        // The application needs its base locale and default theme to start.
        const fs::path share = ztl::program::executable().parent_path() / "share/zentally";
        // `plugins` stays an empty directory; `lang` and `themes` get just the one locale and the
        // one theme. A test that needs another locale must copy it here first.
        fs::copy(share / "lang/en_US.yaml", root / "lang/en_US.yaml");
        fs::copy(share / "themes/default", root / "themes/default", fs::copy_options::recursive);
    }

    // A configuration file naming `host` and `port`, with relative paths.
    fs::path configure(const std::string& host, int port, const std::string& languages = "lang") {
        // The name is fixed, so a later call in the same test replaces the earlier configuration.
        // Retrying with another port relies on this.
        const fs::path file = root / "config.yaml";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a child process can open the file.
        std::ofstream(file) << "app:\n  host: " << host << "\n  port: " << port
                            << "\ndatabase:\n  engine: sqlite\n  sqlite:\n    path: data/z.sqlite\n"
                            << "paths:\n  languages: " << languages
                            << "\n  plugins: plugins\n  themes: themes\n";
        return file;
    }

    // Starts the program in console mode on a free port, retrying when another process
    // takes the port first, and waits for its ready line, which must name `bindHost`.
    std::unique_ptr<Process> start(const std::string& configHost, const std::string& bindHost,
                                   const std::optional<std::string>& containerBind,
                                   std::uint16_t& port) {
        // The callback writes the configuration again for each port that is tried. Callers check
        // the returned pointer before using it, and read from `port` the number the server ended
        // up on.
        return ztl::program::listen(
            [&](std::uint16_t chosen) { return configure(configHost, chosen); }, bindHost,
            Environment{{"ZENTALLY_CONTAINER_BIND", containerBind}}, port);
    }

    ztl::fixtures::TemporaryDirectory directory;
    // Must stay below `directory`: members are initialized in order of declaration, and this one
    // reads the path from the other.
    const fs::path root = directory.path();
};

TEST_F(Entry, HelpAndVersion) {
    const struct {
        std::string argument;
        std::string output;
    } cases[] = {{"--help", usage},
                 {"--version", std::string("Zentally ") + ztl::programVersion + "\n"}};
    for (const auto& c : cases) {
        Process process({c.argument}, {});
        EXPECT_EQ(process.output(), c.output);
        EXPECT_EQ(process.errors(), "");
        EXPECT_EQ(process.wait(), 0);
    }
    // The three lines have 33, 35 and 54 characters with their line ends, 122 together. As the
    // program's output was compared with this copy above, the size holds for both.
    EXPECT_EQ(usage.size(), 122u);
    // The version comes from the build's project(); an empty or unexpanded one shows here.
    EXPECT_TRUE(std::regex_match(ztl::programVersion, std::regex(R"(\d+\.\d+\.\d+)")))
        << ztl::programVersion;
}

TEST_F(Entry, ArgumentErrors) {
    // Two shapes are accepted, counting the program's own name: three arguments with `-c` second,
    // or six with `-c` second and the handle option fourth. The cases miss by count, position,
    // spelling or letter case. For example, one handle gives five arguments and three handles give
    // seven, while the case starting with `x` has the right six but the wrong second one.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--help", "x"},
        {"--version", "--help"},
        {"-help"},
        {"--HELP"},
        {"-c"},
        {"-C", "config.yaml"},
        {"config.yaml", "-c"},
        {"-c", "config.yaml", "extra"},
        {"-c", "config.yaml", "--windows-helper-handles", "3"},
        {"-c", "config.yaml", "--windows-helper-handles", "3", "4", "5"},
        {"-c", "config.yaml", "--windows-helper-handle", "3", "4"},
        {"--windows-helper-handles", "3", "-c", "config.yaml", "4"},
        {"x", "config.yaml", "--windows-helper-handles", "3", "4"},
    };
    for (const auto& arguments : cases) {
        Process process(arguments, {});
        EXPECT_EQ(process.output(), "");
        EXPECT_EQ(process.errors(), argumentError);
        // Status 2 sets a wrong command line apart from a start-up failure, which ends with 1.
        EXPECT_EQ(process.wait(), 2) << testing::PrintToString(arguments);
    }
}

TEST_F(Entry, StartupFailuresAreReportedOnce) {
    // The first case names a folder that does not exist; the second has a valid file with port 0,
    // which the configuration refuses. The dash in the expected text is written as UTF-8 bytes,
    // and the literal is split after it because a hex escape would otherwise swallow the digits of
    // 65535.
    const struct {
        std::string file;
        std::string text;
    } cases[] = {
        {(root / "absent/config.yaml").string(),
         "Configuration directory must exist and be writable"},
        {configure("127.0.0.1", 0).string(),
         "app.host and app.port must specify a listening address and port (1\xE2\x80\x93"
         "65535)"},
    };
    for (const auto& c : cases) {
        Process process({"-c", c.file}, {});
        EXPECT_EQ(process.output(), "");
        // Comparing the whole of standard error, not searching in it, is what proves that the
        // failure is reported a single time.
        EXPECT_EQ(process.errors(), "Zentally startup failed: " + c.text + "\n");
        EXPECT_EQ(process.wait(), 1);
    }
}

// A minimal request that ends with the blank line and has no Connection header. The caller
// supplies the Host value, so a test can also send one the server must refuse.
std::string get(const std::string& host) {
    return "GET /api/v1/anything HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
}

TEST_F(Entry, ConsoleModeServesAndStopsOnInterruptOrTermination) {
    // Each signal ends the server, so each needs a new process.
    for (int number : {SIGINT, SIGTERM}) {
        std::uint16_t port = 0;
        auto process = start("127.0.0.1", "127.0.0.1", std::nullopt, port);
        ASSERT_TRUE(process);
        const std::string p = std::to_string(port);
        const Reply answer = ztl::client::ask(port, get("127.0.0.1:" + p));
        // The path does not exist, so a 404 with the API's JSON error shows that the request
        // passed the Host check and was handled by the application.
        EXPECT_EQ(answer.status, 404);
        EXPECT_EQ(answer.header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_NE(answer.body.find(R"("code":"not_found")"), std::string::npos) << answer.body;
        // The request did not ask for this, and HTTP/1.1 keeps connections open by default, so
        // closing is the server's own choice.
        EXPECT_EQ(answer.header("Connection"), "close");
        EXPECT_EQ(ztl::client::ask(port, get("evil.example:" + p)).status, 403);

        process->signal(number);
        EXPECT_EQ(process->wait(), 0) << number;
        // The ready line was already read by start(), so nothing may be left on standard output.
        EXPECT_EQ(process->output(), "");
        EXPECT_EQ(process->errors(), "");
        // The port is free again.
        EXPECT_FALSE(ztl::client::ask(port, get("127.0.0.1")).answered);
    }
}

TEST_F(Entry, BindRulesBeforeSetup) {
    // Until first-run setup the server listens on loopback whatever the configuration
    // says; a container address replaces that loopback host. The Host check stays on.
    const struct {
        std::string configHost;
        std::optional<std::string> containerBind;
        std::string bindHost;
    } cases[] = {
        {"0.0.0.0", std::nullopt, "127.0.0.1"},
        {"192.168.1.5", std::string(""), "127.0.0.1"},
        {"0.0.0.0", std::string("127.0.0.2"), "127.0.0.2"},
        {"localhost", std::string("127.0.0.2"), "127.0.0.2"},
    };
    for (const auto& c : cases) {
        std::uint16_t port = 0;
        auto process = start(c.configHost, c.bindHost, c.containerBind, port);
        ASSERT_TRUE(process);
        const std::string p = std::to_string(port);
        // The connection goes to the bound address while the Host header says localhost, so the
        // two are tested independently: localhost is accepted even on 127.0.0.2.
        EXPECT_EQ(ztl::client::ask(port, get("localhost:" + p), c.bindHost).status, 404);
        EXPECT_EQ(ztl::client::ask(port, get("evil.example:" + p), c.bindHost).status, 403);
        process->signal(SIGTERM);
        EXPECT_EQ(process->wait(), 0);
    }
}

// The launcher's side of the handshake: the child inherits the read end of the shutdown
// pipe and the write end of the startup pipe; the test keeps the other two ends.
class Launcher {
public:
    // `eventText` replaces the event's descriptor number; `around` goes before and after it.
    Launcher(const fs::path& config, const std::optional<std::string>& eventText = std::nullopt,
             const std::optional<std::string>& pipeText = std::nullopt,
             const std::pair<std::string, std::string>& around = {}) {
        process = std::make_unique<Process>(
            std::vector<std::string>{
                "-c", config.string(), "--windows-helper-handles",
                around.first + eventText.value_or(std::to_string(event.read.get())) + around.second,
                pipeText.value_or(std::to_string(startup.write.get()))},
            Environment{}, std::vector<int>{event.read.get(), startup.write.get()});
        event.read.reset();
        startup.write.reset();
    }

    std::string message() { return readLine(startup.read.get()); }
    // One byte is the request to stop; vanish() sends none and closes the pipe, as the system
    // would do for a launcher that died.
    void stop() { EXPECT_EQ(::write(event.write.get(), "x", 1), 1); }
    void vanish() { event.write.reset(); }

    // The pipes are declared before `process`, so they exist when the constructor body starts the
    // child, and the process object is destroyed before they are.
    Pipe event;
    Pipe startup;
    std::unique_ptr<Process> process;
};

// Tries are repeated only when another process took the chosen port first; a server that
// never answers, or a port taken every time, fails the test.
constexpr int portAttempts = 10;

TEST_F(Entry, LauncherHandshakeAndStop) {
    for (bool launcherDies : {false, true}) {
        SCOPED_TRACE(launcherDies ? "the launcher dies" : "the launcher stops the server");
        bool served = false;
        for (int attempt = 0; attempt < portAttempts && !served; ++attempt) {
            // Another process can take the port between this choice and the child's own bind,
            // which is why the attempt may be repeated.
            const std::uint16_t port = ztl::client::freePort();
            Launcher launcher(configure("127.0.0.1", port));
            const std::string message = launcher.message();
            if (message.find("Address already in use") != std::string::npos) continue;
            // Set before the checks, so a wrong message fails the test instead of being hidden by
            // another attempt.
            served = true;
            const std::string address = "127.0.0.1:" + std::to_string(port);
            EXPECT_EQ(message, "R" + address + "\n");
            EXPECT_EQ(launcher.process->outputLine(), "Zentally listening on " + address + "\n");
            EXPECT_EQ(ztl::client::ask(port, get(address)).status, 404);
            if (launcherDies)
                launcher.vanish();
            else
                launcher.stop();
            // Losing the launcher counts as an orderly stop too, so both rounds expect status 0.
            EXPECT_EQ(launcher.process->wait(), 0);
            EXPECT_EQ(launcher.message(), "");  // exactly one message, then closed
            EXPECT_EQ(launcher.process->errors(), "");
        }
        EXPECT_TRUE(served) << "the port was taken " << portAttempts << " times";
    }
}

TEST_F(Entry, LauncherLearnsOfATakenPort) {
    // Hold the port the configuration names.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    // Closes the socket on every way out, including a failed assertion below.
    Descriptor owned(holder);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port field is still zero, so the system picks a free port; getsockname() below reads
    // back which one.
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    Launcher launcher(configure("127.0.0.1", std::stoi(port)));
    const std::string message = launcher.message();
    // The listener builds this text from the address and the system's reason for the failed bind.
    const std::string text = "Cannot listen on 127.0.0.1:" + port + ": Address already in use";
    // `E` marks a failure. The launcher and standard error must get the same text, each with its
    // own prefix.
    EXPECT_EQ(message, "E" + text + "\n");
    EXPECT_EQ(launcher.process->errors(), "Zentally startup failed: " + text + "\n");
    EXPECT_EQ(launcher.process->wait(), 1);
    EXPECT_EQ(launcher.process->output(), "");
}

TEST_F(Entry, LauncherEventMustBeUsable) {
    const fs::path config = configure("127.0.0.1", 1);
    const std::string text = "Cannot create shutdown event: Bad file descriptor";
    for (const std::string event : {"abc", "0", "", "-1", "-1x", "99999999999"}) {
        Launcher launcher(config, event);
        EXPECT_EQ(launcher.message(), "E" + text + "\n") << event;
        EXPECT_EQ(launcher.process->errors(), "Zentally startup failed: " + text + "\n");
        EXPECT_EQ(launcher.process->wait(), 1);
    }
    // The number of a descriptor that is open in the server, with anything more to it, is
    // not a number either. A configuration that cannot load ends a server that took it.
    const std::pair<std::string, std::string> decorated[] = {{"", "x"}, {"", " "}, {"+", ""},
                                                             {" ", ""}, {"-", ""}, {"0x", ""}};
    for (const auto& around : decorated) {
        Launcher launcher(root / "absent/config.yaml", std::nullopt, std::nullopt, around);
        EXPECT_EQ(launcher.message(), "E" + text + "\n") << around.first << "|" << around.second;
        EXPECT_EQ(launcher.process->wait(), 1);
    }
}

TEST_F(Entry, LauncherMessageIsCutButTheErrorLineIsNot) {
    // Each round adds 201 characters, so the loop ends after 15 rounds at 3015. The single names
    // stay at 200 because file systems commonly limit a name to 255 bytes.
    std::string deep;
    while (deep.size() < 3000) deep += "/" + std::string(200, 'd');
    Launcher launcher(configure("127.0.0.1", 1, deep));
    const std::string text = "Missing directory: " + deep;
    // The text has 19 + 3015 = 3034 characters. The launcher gets the first 2048 of them between
    // the `E` and the line end, while standard error carries the whole text.
    EXPECT_EQ(launcher.message(), "E" + text.substr(0, 2048) + "\n");
    EXPECT_EQ(launcher.process->errors(), "Zentally startup failed: " + text + "\n");
    EXPECT_EQ(launcher.process->wait(), 1);
}

TEST_F(Entry, LauncherWithoutStartupPipe) {
    bool served = false;
    for (int attempt = 0; attempt < portAttempts && !served; ++attempt) {
        const std::uint16_t port = ztl::client::freePort();
        // Handle 0 tells the program that there is no startup pipe; the shutdown pipe stays valid,
        // so the launcher can still stop it.
        Launcher launcher(configure("127.0.0.1", port), std::nullopt, std::string("0"));
        // With no message to wait for, the ready line on standard output is the sign that the
        // server is up. An empty result means the output ended without one.
        const std::string ready = launcher.process->outputLine();
        if (ready.empty()) {
            // Without a ready line the program must have ended, and only a taken port is
            // worth another try.
            const std::string errors = launcher.process->errors();
            EXPECT_EQ(launcher.process->wait(), 1);
            if (errors.find("Address already in use") != std::string::npos) continue;
            ADD_FAILURE() << "no ready line; standard error: " << errors;
            return;
        }
        served = true;
        EXPECT_EQ(ready, "Zentally listening on 127.0.0.1:" + std::to_string(port) + "\n");
        launcher.stop();
        EXPECT_EQ(launcher.process->wait(), 0);
        EXPECT_EQ(launcher.message(), "");  // the test's copy was the only other writer
    }
    EXPECT_TRUE(served) << "the port was taken " << portAttempts << " times";
}

TEST_F(Entry, FreshInstallationDefaultsToLoopbackPort8080) {
    // The one test that needs a fixed port: skipped when something else holds 8080.
    Launcher launcher(root / "config.yaml");
    const std::string message = launcher.message();
    if (message.find("Address already in use") != std::string::npos)
        GTEST_SKIP() << "port 8080 is in use";
    EXPECT_EQ(message, "R127.0.0.1:8080\n");
    EXPECT_EQ(launcher.process->outputLine(), "Zentally listening on 127.0.0.1:8080\n");
    EXPECT_EQ(ztl::client::ask(8080, get("localhost:8080")).status, 404);
    launcher.stop();
    EXPECT_EQ(launcher.process->wait(), 0);
    // Starting and answering a request must not create the configuration file.
    EXPECT_FALSE(fs::exists(root / "config.yaml"));
}

}  // namespace
