/*
 * Drives the server from outside, through raw sockets and as a child process with captured output.
 * `ask` makes a whole exchange: it connects, sends, reads until the server closes, and hands the
 * bytes to `parseReply`. `listen` picks a port, starts a Process and takes its first output line
 * as the sign that it is ready, trying again if the port was taken. Reading to the end, on sockets
 * and pipes alike, depends on the other side closing.
 */
#include "server/test_support.h"

#include "core/testing.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace ztl::client {
namespace {

std::string lower(std::string text) {
    // The unsigned parameter matters: std::tolower is undefined for negative values, which bytes
    // above 127 can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

sockaddr_in loopback(const std::string& address, std::uint16_t port) {
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    // Takes numeric addresses only; a host name such as "localhost" throws.
    if (::inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + address);
    return socketAddress;
}

}  // namespace

// Binding to port 0 lets the system choose, and getsockname reads the choice back. The port is
// released before returning, so another process can take it first.
std::uint16_t freePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) throw std::runtime_error("socket failed");
    sockaddr_in address = loopback("127.0.0.1", 0);
    socklen_t length = sizeof address;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(probe);
        throw std::runtime_error("cannot find a free port");
    }
    ::close(probe);
    return ntohs(address.sin_port);
}

std::string Reply::header(const std::string& name) const {
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers)
        if (lower(key) == wanted) return value;
    return "";
}

// Tells an absent header from one with an empty value, which header() cannot.
bool Reply::has(const std::string& name) const {
    const std::string wanted = lower(name);
    for (const auto& entry : headers)
        if (lower(entry.first) == wanted) return true;
    return false;
}

Connection::Connection(const std::string& address, std::uint16_t port) {
    descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return;
    timeval patience{60, 0};  // a guard against hanging, not a measurement
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    const sockaddr_in socketAddress = loopback(address, port);
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&socketAddress),
                  sizeof socketAddress) != 0) {
        ::close(descriptor);
        descriptor = -1;
    }
}

Connection::~Connection() {
    if (descriptor >= 0) ::close(descriptor);
}

bool Connection::send(const std::string& bytes) {
    std::size_t sent = 0;
    // One call may take only part of the bytes, so the loop continues from the first unsent one;
    // an interrupted call is simply repeated.
    while (sent < bytes.size()) {
        const ssize_t written =
            ::send(descriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        sent += static_cast<std::size_t>(written);
    }
    return true;
}

// The server sees the end of the input, while its answer can still be received.
void Connection::closeSending() { ::shutdown(descriptor, SHUT_WR); }

// A server that keeps the connection open holds this call until the receive timeout, so requests
// should make it close.
std::string Connection::receiveAll() {
    std::string received;
    char buffer[65536];
    while (true) {
        const ssize_t count = ::recv(descriptor, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;  // closed, reset or the guard's timeout
        received.append(buffer, static_cast<std::size_t>(count));
    }
    return received;
}

Reply Connection::reply() { return parseReply(receiveAll()); }

Reply parseReply(const std::string& raw) {
    Reply reply;
    const std::size_t headEnd = raw.find("\r\n\r\n");
    // Without a complete head the default Reply goes back, with `answered` still false.
    if (raw.rfind("HTTP/1.", 0) != 0 || headEnd == std::string::npos) return reply;
    const std::string head = raw.substr(0, headEnd);
    reply.body = raw.substr(headEnd + 4);
    std::size_t lineEnd = head.find("\r\n");
    const std::string statusLine = head.substr(0, lineEnd);
    // "HTTP/1.1 404 Not Found"
    reply.status = std::stoi(statusLine.substr(9, 3));
    // The status sits at offsets 9 to 11 and the reason starts at 13. A line that ends earlier
    // gets an empty reason, as substr past the end would throw.
    reply.reason = statusLine.size() > 13 ? statusLine.substr(13) : "";
    reply.answered = true;
    // The last header has no line break after it: `lineEnd` becomes npos, substr stops at the end
    // of the head, and the loop finishes.
    while (lineEnd != std::string::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        reply.headers.emplace_back(line.substr(0, colon), value);
    }
    return reply;
}

Reply ask(std::uint16_t port, const std::string& request, const std::string& address) {
    Connection connection(address, port);
    if (!connection.connected()) return Reply();
    // A failed send is not final: a server may answer and close before it has taken the whole
    // request, so the reply is read regardless.
    connection.send(request);
    return connection.reply();
}

}  // namespace ztl::client

namespace ztl::program {

std::filesystem::path executable() { return fixtures::buildTree() / "zentally"; }

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    // The descriptor held so far is closed first; the source is then left at -1, so its destructor
    // closes nothing.
    reset();
    value = std::exchange(other.value, -1);
    return *this;
}

void Descriptor::reset() {
    if (value >= 0) ::close(value);
    value = -1;
}

// Close-on-exec keeps these ends out of started programs. The copies that dup2 makes for a child's
// standard streams do not carry the flag.
Pipe::Pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read = Descriptor(ends[0]);
    write = Descriptor(ends[1]);
}

// Reads single bytes so that nothing after the line feed is consumed; a later readAll still gets
// it. The two minutes apply to each byte anew.
std::string readLine(int descriptor) {
    std::string line;
    char c;
    pollfd wait{descriptor, POLLIN, 0};
    while (::poll(&wait, 1, 120000) > 0) {
        const ssize_t count = ::read(descriptor, &c, 1);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        line += c;
        if (c == '\n') break;
    }
    return line;
}

std::string readAll(int descriptor) {
    std::string text;
    char buffer[4096];
    while (true) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

Process::Process(const std::vector<std::string>& arguments, const Environment& environment,
                 const std::vector<int>& inherited) {
    // Everything that allocates is prepared before the fork, because a child forked from a program
    // with threads may only make calls that are safe in a signal handler.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        bool replaced = variable.rfind("ZENTALLY_CONTAINER_BIND=", 0) == 0;
        // The "=" makes the whole name match, so that replacing PATH leaves PATH_EXTRA alone.
        for (const auto& [name, value] : environment)
            replaced = replaced || variable.rfind(name + "=", 0) == 0;
        if (!replaced) variables.push_back(variable);
    }
    for (const auto& [name, value] : environment)
        if (value) variables.push_back(name + "=" + *value);
    std::vector<std::string> argumentTexts = {executable().string()};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers refer into the strings, so neither vector of texts may change between here
    // and execve.
    for (std::string& text : argumentTexts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& text : variables) envp.push_back(text.data());
    envp.push_back(nullptr);

    pid = ::fork();
    if (pid == 0) {
        ::dup2(out.write.get(), 1);
        ::dup2(err.write.get(), 2);
        // Standard input is at its end from the start, so the child cannot wait for the test's
        // terminal.
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, 0);
        // Clears close-on-exec in the child alone; the parent's descriptors keep their flag.
        for (int descriptor : inherited) ::fcntl(descriptor, F_SETFD, 0);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // The parent must give up its write ends, or readAll would wait for a writer that is the test
    // itself.
    out.write.reset();
    err.write.reset();
}

Process::~Process() {
    // Once the child has been reaped its number may belong to another process, so `exited` guards
    // the kill.
    if (pid > 0 && !exited) {
        ::kill(pid, SIGKILL);
        wait();
    }
}

void Process::signal(int number) { ::kill(pid, number); }

// The result is kept, so repeated calls return the same code. A child ended by SIGKILL, signal 9,
// gives 128 + 9 = 137.
int Process::wait() {
    if (exited) return code;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    exited = true;
    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return code;
}

std::unique_ptr<Process> listen(
    const std::function<std::filesystem::path(std::uint16_t port)>& configure,
    const std::string& bindHost, const Environment& environment, std::uint16_t& port) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        port = client::freePort();
        auto process = std::make_unique<Process>(
            std::vector<std::string>{"-c", configure(port).string()}, environment);
        const std::string ready = process->outputLine();
        // An empty line means that the output ended, or stayed silent too long, before the program
        // was ready.
        if (!ready.empty()) {
            EXPECT_EQ(ready,
                      "Zentally listening on " + bindHost + ":" + std::to_string(port) + "\n");
            return process;
        }
        // Errors are read to their end before waiting, so the child cannot block on a full pipe.
        // Only the message about a used address leads to another attempt.
        const std::string errors = process->errors();
        process->wait();
        if (errors.find("Address already in use") == std::string::npos) {
            ADD_FAILURE() << errors;
            return nullptr;
        }
    }
    ADD_FAILURE() << "no free port";
    return nullptr;
}

}  // namespace ztl::program
