// Support for the tests that run the real zentally program of the build tree: a child
// process that the test waits for by its ready line and ends by its process id, and the
// program on a folder of its own. Requests go through the tests' one client
// (server/test_client.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/test_client.h"

namespace ztl::program {

// The program of the build tree: $ZENTALLY_BUILD/zentally.
std::filesystem::path executable();

// A descriptor with one owner.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int value) : value(value) {}
    Descriptor(Descriptor&& other) noexcept : value(std::exchange(other.value, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    ~Descriptor() { reset(); }
    void reset();
    int get() const { return value; }

private:
    int value = -1;
};

// A pipe whose two ends are close-on-exec.
struct Pipe {
    Pipe();
    Descriptor read;
    Descriptor write;
};

// Up to and including the next line feed; less when the writer has gone, or when nothing
// arrives for two minutes (a guard against hanging, not a measurement).
std::string readLine(int descriptor);
// Everything until the writer has gone.
std::string readAll(int descriptor);

// Variables to set (a value) or remove (no value) in the child's environment.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// One run of the program with its standard output and error captured, ended by the test
// or on its own; never left behind (the destructor kills and reaps a running child).
// ZENTALLY_CONTAINER_BIND is never inherited from the test's own environment.
class Process {
public:
    // `inherited` descriptors stay open in the child under the same numbers.
    Process(const std::vector<std::string>& arguments, const Environment& environment,
            const std::vector<int>& inherited = {});
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    std::string outputLine() { return readLine(out.read.get()); }
    std::string output() { return readAll(out.read.get()); }
    std::string errors() { return readAll(err.read.get()); }
    void signal(int number);
    // The exit code, or 128 + the signal that ended the process.
    int wait();

private:
    Pipe out;
    Pipe err;
    pid_t pid = -1;
    bool exited = false;
    int code = -1;
};

// Starts the program in console mode ("-c" and the file `configure` writes for the port)
// on a free port and waits for its ready line, which must name `bindHost` and the port.
// Tries another port when a different process took the chosen one first; any other
// failure fails the test and gives null, as do ten taken ports in a row.
std::unique_ptr<Process> listen(
    const std::function<std::filesystem::path(std::uint16_t port)>& configure,
    const std::string& bindHost, const Environment& environment, std::uint16_t& port);

// The program on folder/config.yaml (rewritten at each start for the chosen port), with its
// ledger in folder/data/zentally.sqlite and the build tree's data files; `port` is 0 when it
// did not start. The configuration names 127.0.0.1; `bindHost` other than that listens there
// instead, as a container does (ZENTALLY_CONTAINER_BIND). `environment` is set for it besides.
class Server {
public:
    explicit Server(const std::filesystem::path& folder, const std::string& bindHost = "127.0.0.1",
                    const Environment& environment = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool running() const { return process != nullptr; }
    // SIGKILL: no clean-up of any kind, as a power cut would leave the files.
    void kill();
    // SIGTERM and the exit status (-1 once stopped); what the program wrote to its standard
    // error (an internal error, a sanitizer's report) is passed on to the test's log.
    int stop();

    std::uint16_t port = 0;

private:
    std::unique_ptr<Process> process;
};

}  // namespace ztl::program
