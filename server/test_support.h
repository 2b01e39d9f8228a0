// A raw loopback HTTP client for the server's tests: it sends exactly the bytes a test
// gives it, so malformed and half-sent requests can be written, and parses the answer.
#pragma once

#include <cstdint>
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
