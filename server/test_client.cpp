#include "server/test_client.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

namespace ztl::client {
namespace {

#ifdef _WIN32
constexpr NativeSocket noSocket = INVALID_SOCKET;

NativeSocket openSocket() { return socket(AF_INET, SOCK_STREAM, IPPROTO_TCP); }
void closeSocket(NativeSocket handle) { closesocket(handle); }
bool interrupted() { return false; }
bool timedOut() { return WSAGetLastError() == WSAETIMEDOUT; }

void setPatience(NativeSocket handle, std::chrono::milliseconds patience) {
    const DWORD limit = static_cast<DWORD>(patience.count());
    setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit),
               sizeof limit);
    setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit),
               sizeof limit);
}

int sendSome(NativeSocket handle, const char* data, std::size_t size) {
    return send(handle, data, static_cast<int>(size), 0);
}

// As recv with MSG_DONTWAIT: one byte when one is waiting, 0 when the peer has closed,
// -1 with WSAEWOULDBLOCK when nothing is waiting; never waits.
int receiveWaiting(NativeSocket handle, char* byte) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(handle, &readable);
    timeval now{0, 0};
    if (select(0, &readable, nullptr, nullptr, &now) != 1) {
        WSASetLastError(WSAEWOULDBLOCK);
        return -1;
    }
    return recv(handle, byte, 1, 0);
}

bool nothingWaiting() { return WSAGetLastError() == WSAEWOULDBLOCK; }
#else
constexpr NativeSocket noSocket = -1;

NativeSocket openSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
void closeSocket(NativeSocket handle) { ::close(handle); }
bool interrupted() { return errno == EINTR; }
bool timedOut() { return errno == EAGAIN || errno == EWOULDBLOCK; }

void setPatience(NativeSocket handle, std::chrono::milliseconds patience) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(patience);
    timeval limit{static_cast<time_t>(seconds.count()),
                  static_cast<suseconds_t>((patience - seconds).count() * 1000)};
    ::setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

ssize_t sendSome(NativeSocket handle, const char* data, std::size_t size) {
    // A server that has closed would raise SIGPIPE, which ends the test program.
    return ::send(handle, data, size, MSG_NOSIGNAL);
}

ssize_t receiveWaiting(NativeSocket handle, char* byte) {
    return ::recv(handle, byte, 1, MSG_DONTWAIT);
}

bool nothingWaiting() { return errno == EAGAIN || errno == EWOULDBLOCK; }
#endif

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

sockaddr_in ipv4(const std::string& address, std::uint16_t port) {
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + address);
    return socketAddress;
}

// Reads `text` into `value`; false when it is no JSON text.
bool parsedJson(const std::string& text, Json::Value& value) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

}  // namespace

std::uint16_t freePort() { return BoundSocket(false).port; }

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

std::size_t statusLines(const std::string& raw) {
    std::size_t count = 0;
    for (std::size_t at = raw.find("HTTP/1."); at != std::string::npos;
         at = raw.find("HTTP/1.", at + 1))
        if (at == 0 || raw[at - 1] == '\n') ++count;
    return count;
}

Reply parseReply(const std::string& raw) {
    Reply reply;
    const std::size_t headEnd = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.", 0) != 0 || headEnd == std::string::npos) return reply;
    const std::string head = raw.substr(0, headEnd);
    reply.body = raw.substr(headEnd + 4);
    reply.isJson = parsedJson(reply.body, reply.parsed);
    if (!reply.isJson) reply.parsed = Json::Value();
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

Connection::Connection(const std::string& address, std::uint16_t port,
                       std::chrono::milliseconds patience, const std::string& localAddress)
    : handle(openSocket()) {
    if (handle == noSocket) return;
    setPatience(handle, patience);
    if (!localAddress.empty()) {
        const sockaddr_in local = ipv4(localAddress, 0);
        if (bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return;
    }
    const sockaddr_in remote = ipv4(address, port);
    isConnected = connect(handle, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0;
}

Connection::~Connection() {
    if (handle != noSocket) closeSocket(handle);
}

bool Connection::send(const std::string& bytes) {
    if (closed) return false;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const auto written = sendSome(handle, bytes.data() + sent, bytes.size() - sent);
        if (written < 0 && interrupted()) continue;
        if (written <= 0) return false;
        sent += static_cast<std::size_t>(written);
    }
    return true;
}

void Connection::closeSending() {
#ifdef _WIN32
    shutdown(handle, SD_SEND);
#else
    ::shutdown(handle, SHUT_WR);
#endif
}

Received Connection::receive() {
    Received received;
    char buffer[65536];
    while (true) {
        const auto count = recv(handle, buffer, sizeof buffer, 0);
        if (count < 0 && interrupted()) continue;
        if (count < 0) received.timedOut = timedOut();
        if (count <= 0) break;  // closed, reset or out of patience
        received.bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return received;
}

bool Connection::closedByServer() {
    if (closed) return true;
    char byte = 0;
    const auto count = receiveWaiting(handle, &byte);
    closed = count == 0 || (count < 0 && !nothingWaiting());
    return closed;
}

Reply ask(std::uint16_t port, const std::string& request, const std::string& address) {
    Connection connection(address, port);
    if (!connection.connected()) return Reply();
    connection.send(request);
    return connection.reply();
}

std::string exchange(std::uint16_t port, const std::string& request,
                     std::chrono::milliseconds patience) {
    Connection connection("127.0.0.1", port, patience);
    if (!connection.connected()) return {};
    connection.send(request);
    return connection.receiveAll();
}

BoundSocket::BoundSocket(bool listening) : handle(openSocket()) {
    if (handle == noSocket) throw std::runtime_error("Cannot open a socket");
    sockaddr_in address = ipv4("127.0.0.1", 0);
    socklen_t length = sizeof address;
    if (bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        (listening && listen(handle, 1) != 0)) {
        closeSocket(handle);
        throw std::runtime_error("Cannot bind a loopback socket");
    }
    port = ntohs(address.sin_port);
}

BoundSocket::~BoundSocket() { closeSocket(handle); }

Reply request(std::uint16_t port, const std::string& method, const std::string& target,
              const Headers& headers, const std::string& body, std::chrono::milliseconds patience) {
    std::string head = method + " " + target +
                       " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                       "\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    if (!body.empty() || method != "GET")
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return parseReply(exchange(port, head + "\r\n" + body, patience));
}

Reply call(std::uint16_t port, const Browser* browser, const std::string& method,
           const std::string& target, const std::string& body, const std::string& contentType,
           std::chrono::milliseconds patience) {
    Headers headers;
    if (browser) headers.emplace_back("Cookie", browser->cookie);
    if (method != "GET") {
        headers.emplace_back("Content-Type", contentType);
        headers.emplace_back("X-CSRF-Token", browser ? browser->csrf : std::string("login"));
    }
    return request(port, method, target, headers, body, patience);
}

bool setUp(std::uint16_t port, const std::string& password) {
    const Reply page = call(port, nullptr, "GET", "/setup");
    const std::string marker = "name=\"csrf\" value=\"";
    const std::size_t at = page.body.find(marker);
    if (page.status != 200 || at == std::string::npos) return false;
    std::string encoded;
    for (char c : password) encoded += c == ' ' ? '+' : c;
    const Reply done = call(port, nullptr, "POST", "/setup",
                            "csrf=" + page.body.substr(at + marker.size(), 64) +
                                "&lang=en_US&theme=default&instance_name=Home&default_currency="
                                "&username=admin&password=" +
                                encoded,
                            "application/x-www-form-urlencoded");
    return done.status == 303;
}

Browser signIn(std::uint16_t port, const std::string& username, const std::string& password,
               std::chrono::milliseconds patience) {
    Json::Value input;
    input["username"] = username;
    input["password"] = password;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    const Reply reply = call(port, nullptr, "POST", "/api/v1/auth/login",
                             Json::writeString(writer, input), "application/json", patience);
    const Json::Value answer = reply.json();
    if (reply.status != 200 || !answer.isObject()) return {};
    const std::string setCookie = reply.header("set-cookie");
    return Browser{setCookie.substr(0, setCookie.find(';')), answer["csrf"].asString(), setCookie};
}

}  // namespace ztl::client
