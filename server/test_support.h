// Support for the server's tests. A raw loopback HTTP client: it sends exactly the bytes a
// test gives it, so malformed and half-sent requests can be written, and parses the answer.
// And the real zentally program of the build tree, run as a child process that the test
// waits for by its ready line and ends by its process id.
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

namespace ztl::client {

// A port that was free a moment ago on 127.0.0.1 (the caller retries if it is taken).
std::uint16_t freePort();

struct Reply {
    bool answered = false;  // a status line arrived
    int status = 0;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first header named `name` (any case); empty when absent.
    std::string header(const std::string& name) const;
    bool has(const std::string& name) const;
};

// One client connection. Every wait is bounded by a generous receive timeout, so a
// server that never answers fails the test instead of hanging it.
class Connection {
public:
    Connection(const std::string& address, std::uint16_t port);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    bool connected() const { return descriptor >= 0; }
    // False when the server has closed the connection meanwhile.
    bool send(const std::string& bytes);
    void closeSending();
    // Everything until the server closes the connection.
    std::string receiveAll();
    Reply reply();

private:
    int descriptor = -1;
};

Reply parseReply(const std::string& raw);

// Sends `request` on a fresh connection and returns the parsed answer.
Reply ask(std::uint16_t port, const std::string& request, const std::string& address = "127.0.0.1");

}  // namespace ztl::client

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
