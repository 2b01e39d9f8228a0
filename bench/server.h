// The real server as a child process for the benchmarks that go through HTTP; they speak to
// it through the tests' one client (server/test_client.h).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace ztl::bench {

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

// A kibibyte figure of /proc/<pid>/status: "VmRSS" (now) or "VmHWM" (the peak so far).
long statusKibibytes(pid_t pid, const std::string& field);

}  // namespace ztl::bench
