// The one HTTP client of the tests that drive the real program, on POSIX sockets and on
// winsock. It sends exactly the bytes a test gives it, so malformed and half-sent requests
// can be written, and gives back the raw answer or a parsed one. Every wait is bounded by a
// receive timeout, so a server that never answers fails the test instead of hanging it.
//
// On Windows the caller starts winsock (WSAStartup) before any of this is used. A
// Connection is used by one thread at a time; the free functions may be called from any.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ztl::client {

#ifdef _WIN32
using NativeSocket = std::uintptr_t;  // SOCKET
#else
using NativeSocket = int;
#endif

// How long a receive waits by default: a guard against hanging, not a measurement.
inline constexpr std::chrono::milliseconds defaultPatience = std::chrono::seconds(60);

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

// The answer in `raw`; not answered unless it starts with "HTTP/1." and its head ends.
Reply parseReply(const std::string& raw);

// What a receive got: the bytes, and whether it stopped because nothing more came within
// the patience (rather than because the server closed or reset the connection).
struct Received {
    std::string bytes;
    bool timedOut = false;
};

// One client connection to `address`:`port`, from `localAddress` when one is given (the
// socket is bound there first, as a client on that address of this machine would be).
class Connection {
public:
    Connection(const std::string& address, std::uint16_t port,
               std::chrono::milliseconds patience = defaultPatience,
               const std::string& localAddress = "");
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    bool connected() const { return isConnected; }
    NativeSocket native() const { return handle; }

    // False when the server has closed the connection meanwhile.
    bool send(const std::string& bytes);
    void closeSending();
    // Everything until the server closes or resets the connection, or the patience runs out.
    Received receive();
    std::string receiveAll() { return receive().bytes; }
    Reply reply() { return parseReply(receiveAll()); }

    // True once the server has closed or reset the connection; never waits. Reads at most
    // one byte of an answer, which a test asking this expects none of.
    bool closedByServer();

private:
    NativeSocket handle;
    bool isConnected = false;
    bool closed = false;
};

// Sends `request` on a fresh connection and returns the parsed answer.
Reply ask(std::uint16_t port, const std::string& request, const std::string& address = "127.0.0.1");

// Sends `request` as it stands to 127.0.0.1:`port` and returns the raw answer, or "" when
// nothing listens. A receive waits at most `patience`.
std::string exchange(std::uint16_t port, const std::string& request,
                     std::chrono::milliseconds patience = defaultPatience);

// A loopback socket bound to a port the system picked; listening when asked. Closed with
// the object, so `BoundSocket(false).port` is a port that is free at that moment.
class BoundSocket {
public:
    explicit BoundSocket(bool listening);
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    ~BoundSocket();

    std::uint16_t port = 0;

private:
    NativeSocket handle;
};

}  // namespace ztl::client
