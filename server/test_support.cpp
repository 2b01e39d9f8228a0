#include "server/test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace ztl::client {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

sockaddr_in loopback(const std::string& address, std::uint16_t port) {
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + address);
    return socketAddress;
}

}  // namespace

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
    while (sent < bytes.size()) {
        const ssize_t written =
            ::send(descriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        sent += static_cast<std::size_t>(written);
    }
    return true;
}

void Connection::closeSending() { ::shutdown(descriptor, SHUT_WR); }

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
    if (raw.rfind("HTTP/1.", 0) != 0 || headEnd == std::string::npos) return reply;
    const std::string head = raw.substr(0, headEnd);
    reply.body = raw.substr(headEnd + 4);
    std::size_t lineEnd = head.find("\r\n");
    const std::string statusLine = head.substr(0, lineEnd);
    // "HTTP/1.1 404 Not Found"
    reply.status = std::stoi(statusLine.substr(9, 3));
    reply.reason = statusLine.size() > 13 ? statusLine.substr(13) : "";
    reply.answered = true;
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
    connection.send(request);
    return connection.reply();
}

}  // namespace ztl::client
