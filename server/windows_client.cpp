/*
 * Opens blocking loopback TCP sockets: one kind takes a port the system chooses, the other carries
 * a single request and gathers the reply until the peer closes. Winsock must already be started by
 * the caller, as nothing here calls WSAStartup.
 */
#include "server/windows_client.h"

#include <stdexcept>

namespace ztl::windows_client {

namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

BoundSocket::BoundSocket(bool listening) : handle(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
    if (handle == INVALID_SOCKET) throw std::runtime_error("Cannot open a socket");
    // Port 0 lets the system choose; getsockname then overwrites the address with the real port.
    sockaddr_in address = loopback(0);
    int length = sizeof address;
    if (bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        (listening && listen(handle, 1) != 0)) {
        // The destructor does not run when a constructor throws, so the handle is closed here.
        closesocket(handle);
        throw std::runtime_error("Cannot bind a loopback socket");
    }
    port = ntohs(address.sin_port);
}

BoundSocket::~BoundSocket() { closesocket(handle); }

std::string exchange(std::uint16_t port, const std::string& request, DWORD receiveLimitMs) {
    SOCKET connection = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (connection == INVALID_SOCKET) return {};
    // The limit applies to each recv, not to the whole exchange.
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&receiveLimitMs),
               sizeof receiveLimitMs);
    sockaddr_in address = loopback(port);
    std::string raw;
    if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::size_t sent = 0;
        // send may accept fewer bytes than offered.
        while (sent < request.size()) {
            const int count =
                send(connection, request.data() + sent, static_cast<int>(request.size() - sent), 0);
            if (count <= 0) break;
            sent += static_cast<std::size_t>(count);
        }
        char buffer[65536];
        int count;
        // Zero is an orderly close, a negative count a timeout or error; bytes already received
        // are still returned.
        while ((count = recv(connection, buffer, sizeof buffer, 0)) > 0)
            raw.append(buffer, static_cast<std::size_t>(count));
    }
    closesocket(connection);
    return raw;
}

}  // namespace ztl::windows_client
