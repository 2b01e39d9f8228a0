// The real server as a child process for the benchmarks that go through HTTP, and the few
// loopback requests they need to sign in.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace ztl::bench {

// A loopback port nobody listens on right now.
int freePort();

// One request on a new loopback connection (the server answers one request per connection);
// returns the whole answer.
std::string exchange(int port, const std::string& request);

// A configuration for the server on 127.0.0.1:`port` over the ledger `database`, with the
// languages, plugins and themes of `share`.
void writeConfig(const std::filesystem::path& config, int port,
                 const std::filesystem::path& database, const std::filesystem::path& share);

// The server program on a configuration, started and ready (its "listening on" line read),
// stopped with SIGTERM when the object goes.
class RunningServer {
public:
    RunningServer(const std::filesystem::path& program, const std::filesystem::path& config);
    ~RunningServer();
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    pid_t pid() const { return pid_; }

private:
    void stop();
    pid_t pid_ = -1;
};

// What a signed-in client sends along: the Host line, the session cookie and the token
// every changing request carries.
struct Session {
    std::string host;    // "Host: 127.0.0.1:port\r\n"
    std::string cookie;  // "ztl_session=..."
    std::string csrf;
};
Session signIn(int port, const std::string& username, const std::string& password);

// A kibibyte figure of /proc/<pid>/status: "VmRSS" (now) or "VmHWM" (the peak so far).
long statusKibibytes(pid_t pid, const std::string& field);

}  // namespace ztl::bench
