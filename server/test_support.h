// Support for the server's tests: the raw HTTP client (server/client.h), and the real
// zentally program of the build tree, run as a child process that the test waits for by
// its ready line and ends by its process id.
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

#include "server/client.h"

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

}  // namespace ztl::program
