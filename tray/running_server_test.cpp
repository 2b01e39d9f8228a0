// The supervisor beside a real zentally started on its own for the same configuration (as
// the systemd user unit starts it): the tray opens that server instead of starting one that
// cannot listen, says so, and never stops it; and nothing else that answers on the port, nor
// a note that no living server holds, is ever taken for it. The tray's own server is the real
// program too.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/testing.h"
#include "platform/launcher.h"
#include "platform/platform.h"
#include "server/test_support.h"
#include "tray/tray.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto patience = 30s;  // a guard against hanging, not a measurement

// Another program listening on a loopback port that is free now.
class PortHolder {
public:
    explicit PortHolder(std::uint16_t port)
        : descriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const int on = 1;
        ::setsockopt(descriptor.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        listening =
            ::bind(descriptor.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(descriptor.get(), 1) == 0;
    }
    bool listening = false;

private:
    ztl::program::Descriptor descriptor;
};

class RunningServerTest : public testing::Test {
protected:
    // A configuration in `folder` for `port`, with the build tree's data.
    static fs::path configure(const fs::path& folder, std::uint16_t port) {
        const fs::path share = ztl::fixtures::shareDirectory();
        fs::create_directories(folder);
        const fs::path file = folder / "config.yaml";
        std::ofstream(file) << "app:\n  host: 127.0.0.1\n  port: " << port
                            << "\ndatabase:\n  engine: sqlite\n  sqlite:\n    path: data/z.sqlite\n"
                            << "paths:\n  languages: " << (share / "lang").string()
                            << "\n  plugins: " << (share / "plugins").string()
                            << "\n  themes: " << (share / "themes").string() << "\n";
        return file;
    }

    // The real server started on its own, in console mode, for the configuration in `folder`.
    std::unique_ptr<ztl::program::Process> startOnItsOwn(const fs::path& folder,
                                                         std::uint16_t& port) {
        return ztl::program::listen([&](std::uint16_t chosen) { return configure(folder, chosen); },
                                    "127.0.0.1", {}, port);
    }

    // The tray's supervisor, running the real program when it starts one.
    ztl::ServerProcess tray() {
        return ztl::ServerProcess(
            ztl::program::executable(), [this](const std::string& url) { opened.push_back(url); },
            [this](const std::string& text) { notices.push_back(text); });
    }

    // Polls as the tray's timer does until `done` holds or a poll throws; gives the
    // exception's text, empty when none.
    template <typename Done>
    static std::string pollUntil(ztl::ServerProcess& server, Done done) {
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

    static bool answers(std::uint16_t port) {
        return ztl::client::ask(port,
                                "GET /api/v1/system/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                   .status == 200;
    }

    // The tray, finding no server of its own configuration, starts its own, which learns
    // that the port is taken; nothing is opened and nothing said besides the error.
    void expectItsOwnServerFindsThePortTaken(const fs::path& config, std::uint16_t port) {
        ztl::ServerProcess server = tray();
        server.open(config);
        EXPECT_TRUE(server.exists());
        EXPECT_EQ(pollUntil(server, [] { return false; }),
                  "Zentally startup failed.\n\nCannot listen on 127.0.0.1:" + std::to_string(port) +
                      ": Address already in use");
        EXPECT_TRUE(opened.empty());
        EXPECT_TRUE(notices.empty());
    }

    ztl::fixtures::TemporaryDirectory directory;
    const fs::path root = directory.path();
    std::vector<std::string> opened;
    std::vector<std::string> notices;
};

TEST_F(RunningServerTest, TheTrayOpensTheServerOfItsConfigurationAndLeavesItRunning) {
    std::uint16_t port = 0;
    auto other = startOnItsOwn(root / "user", port);
    ASSERT_TRUE(other);
    const fs::path config = root / "user/config.yaml";
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    EXPECT_EQ(ztl::platform::runningServer(config), "127.0.0.1:" + std::to_string(port));

    ztl::ServerProcess server = tray();
    server.open(config);
    EXPECT_EQ(opened, std::vector<std::string>{url});
    EXPECT_EQ(notices, std::vector<std::string>{
                           "Zentally was already running for this configuration, started outside "
                           "the tray: the running Zentally was opened (" +
                           url + ")."});
    EXPECT_FALSE(server.exists());

    // Start finds it running; there is nothing of the tray's own to stop.
    server.toggle(config);
    EXPECT_FALSE(server.exists());
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1], "Zentally is already running for this configuration (" + url +
                              "), started outside the tray. The tray cannot stop it; stop it where "
                              "it was started.");
    server.stop();
    EXPECT_TRUE(answers(port));
    EXPECT_EQ(opened.size(), 1u);

    // Once it has stopped, the tray starts its own, and opens that one when it is ready.
    other->signal(SIGTERM);
    EXPECT_EQ(other->wait(), 0);
    EXPECT_FALSE(fs::exists(root / "user/config.yaml.running"));
    EXPECT_EQ(ztl::platform::runningServer(config), std::nullopt);
    server.open(config);
    EXPECT_TRUE(server.exists());
    ASSERT_EQ(pollUntil(server, [&] { return !server.url.empty(); }), "");
    EXPECT_EQ(opened, (std::vector<std::string>{url, url}));
    EXPECT_EQ(notices.size(), 2u);
    // The tray's own server leaves the same note, which the tray's own menu does not need.
    EXPECT_EQ(ztl::platform::runningServer(config), "127.0.0.1:" + std::to_string(port));
    server.stop();
    EXPECT_FALSE(answers(port));
}

TEST_F(RunningServerTest, TheNoteIsPrivateAndLeavesWithItsServer) {
    std::uint16_t port = 0;
    auto other = startOnItsOwn(root / "user", port);
    ASSERT_TRUE(other);
    const fs::path note = root / "user/config.yaml.running";
    struct stat status {};
    ASSERT_EQ(::stat(note.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::ifstream in(note);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "127.0.0.1:" + std::to_string(port) + "\n" +
                        (root / "user/config.yaml").string() + "\n");
    // A server killed outright leaves its file, which nobody holds any more.
    other->signal(SIGKILL);
    other->wait();
    EXPECT_TRUE(fs::exists(note));
    EXPECT_EQ(ztl::platform::runningServer(root / "user/config.yaml"), std::nullopt);
}

TEST_F(RunningServerTest, NothingElseOnThePortIsTakenForTheServerOfTheConfiguration) {
    // A real server of another configuration (another user's, say) on the port the tray's
    // configuration names.
    {
        std::uint16_t port = 0;
        auto stranger = startOnItsOwn(root / "stranger", port);
        ASSERT_TRUE(stranger);
        expectItsOwnServerFindsThePortTaken(configure(root / "user", port), port);
        EXPECT_TRUE(answers(port));
    }
    // A server of this configuration that was killed, and another program on its port since.
    {
        std::uint16_t port = 0;
        auto killed = startOnItsOwn(root / "killed", port);
        ASSERT_TRUE(killed);
        killed->signal(SIGKILL);
        killed->wait();
        const PortHolder taken(port);
        ASSERT_TRUE(taken.listening);
        expectItsOwnServerFindsThePortTaken(root / "killed/config.yaml", port);
    }
    // A held note beside the configuration that names another configuration file.
    {
        ztl::client::BoundSocket taken(true);
        const fs::path config = configure(root / "copied", taken.port);
        const std::optional<ztl::platform::LiveNote> note = ztl::platform::LiveNote::write(
            config.string() + ".running", "127.0.0.1:" + std::to_string(taken.port) + "\n" +
                                              (root / "user/config.yaml").string() + "\n");
        ASSERT_TRUE(note);
        expectItsOwnServerFindsThePortTaken(config, taken.port);
    }
}

}  // namespace
