// Request building: raw bytes sent to a listener on loopback. Whatever arrives, the server
// answers with a well-formed status line or closes the connection, never hangs, and every
// request the application receives has a path without its query or fragment and a body no
// longer than its route's limit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/transport.h"
#include "fuzz/fuzz.h"
#include "server/listener.h"

namespace {

using namespace ztl;

Response check(const Request& request) {
    fuzz::require(!request.path.empty(), "a path");
    fuzz::require(request.path.find_first_of("?#") == std::string::npos, "the path alone");
    fuzz::require(static_cast<std::int64_t>(request.body.size()) <=
                      app::bodyRule(request.method, request.path).limit,
                  "a body within the route's limit");
    fuzz::require(!request.precheck || request.body.empty(), "a pre-check has no body");
    if (request.path == "/throw") throw std::runtime_error("escaping");
    return Response(200, "text/plain", request.method + " " + request.path);
}

Response refuse(const Request& request, const ErrorKind& kind) {
    fuzz::require(request.path.starts_with("/api/"), "a refusal under /api/");
    return Response(kind.status, "application/json", kind.code);
}

std::uint16_t port() {
    static const std::unique_ptr<Listener> listener =
        std::make_unique<Listener>(&check, &refuse, true, "127.0.0.1", 0);
    return listener->port();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint16_t listening = port();
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    fuzz::require(descriptor >= 0, "a socket");
    timeval patience{10, 0};  // far beyond any answer; only a hang reaches it
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listening);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Closing with a reset leaves no TIME_WAIT behind, which would use up the loopback's
    // ephemeral ports within a long run of many short connections.
    const linger reset{1, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(descriptor);
        // Running out of local ports is the machine's limit, not the server's fault, and
        // an interrupted connect goes on in the background: neither says anything here.
        if (error == EADDRNOTAVAIL || error == EINTR) return 0;
        fuzz::require(false, "the listener accepts");
    }
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(descriptor, data + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the server may close early on a refused request
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(descriptor, SHUT_WR);
    std::string answer;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::recv(descriptor, buffer, sizeof buffer, 0);
        if (n == 0) break;
        // libFuzzer's timers interrupt a waiting receive now and then.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (errno != ECONNRESET) std::fprintf(stderr, "recv: %s\n", std::strerror(errno));
            fuzz::require(errno == ECONNRESET, "the server answers or closes in time");
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(descriptor);
    if (!answer.empty()) {
        fuzz::require(answer.starts_with("HTTP/1."), "a status line");
        fuzz::require(answer.find("\r\n\r\n") != std::string::npos, "a complete header");
    }
    return 0;
}
