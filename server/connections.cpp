#include "server/connections.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <algorithm>

#include "app/transport.h"

namespace ztl {
namespace {

// The address's bytes, which tell one client from another; empty for other families.
std::string addressKey(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* ip = reinterpret_cast<const sockaddr_in*>(address);
        return std::string(reinterpret_cast<const char*>(&ip->sin_addr), sizeof ip->sin_addr);
    }
    if (address->sa_family == AF_INET6) {
        const auto* ip = reinterpret_cast<const sockaddr_in6*>(address);
        return std::string(reinterpret_cast<const char*>(&ip->sin6_addr), sizeof ip->sin6_addr);
    }
    return {};
}

// Ends the connection's traffic in both directions: the thread serving it wakes, finds the
// connection closed and lets the library close it. The socket itself stays open until then.
void cut(MHD_socket socket) {
#ifdef _WIN32
    ::shutdown(socket, SD_BOTH);
#else
    ::shutdown(socket, SHUT_RDWR);
#endif
}

}  // namespace

bool isLoopback(const sockaddr* address) {
    if (!address) return false;
    if (address->sa_family == AF_INET) {
        const auto* ip = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(ip->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto* ip = reinterpret_cast<const sockaddr_in6*>(address);
        return IN6_IS_ADDR_LOOPBACK(&ip->sin6_addr);
    }
    return false;
}

Connections::Clock::duration Connections::requestTime(std::int64_t length) {
    // Beyond the largest body any route reads, the front end refuses the request at once.
    const std::int64_t counted = std::clamp<std::int64_t>(length, 0, app::largestBodyLimit);
    return headerTime + bodyGrace +
           std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1) * counted) /
               slowestUpload;
}

Connections::Connections() : watchdog([this] { watch(); }) {}

Connections::~Connections() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    watchdog.join();
}

bool Connections::admits(const sockaddr* address) const {
    if (!address || isLoopback(address)) return true;
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = perAddress.find(addressKey(address));
    return found == perAddress.end() || found->second < addressShare;
}

void Connections::opened(MHD_Connection* connection) {
    const MHD_ConnectionInfo* socket =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    const MHD_ConnectionInfo* client =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!socket) return;  // nothing to cut: the library closes it on its own
    Entry entry{socket->connect_fd, {}, Clock::now(), {}, false, false};
    entry.deadline = entry.accepted + headerTime;
    if (client && client->client_addr && !isLoopback(client->client_addr))
        entry.address = addressKey(client->client_addr);
    bool sooner = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!entry.address.empty()) ++perAddress[entry.address];
        sooner = lookSooner(entry.deadline);
        open.insert_or_assign(connection, std::move(entry));
    }
    if (sooner) wake.notify_all();
}

bool Connections::lookSooner(Clock::time_point deadline) {
    if (deadline >= scheduled) return false;
    scheduled = deadline;
    return true;
}

void Connections::handlerCalled(MHD_Connection* connection, std::int64_t length) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = open.find(connection);
    if (found == open.end()) return;
    Entry& entry = found->second;
    entry.handling = true;
    if (entry.headersComplete) return;
    entry.headersComplete = true;
    entry.deadline = entry.accepted + requestTime(length);
}

void Connections::handlerReturned(MHD_Connection* connection, bool answered) {
    bool sooner = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = open.find(connection);
        if (found == open.end()) return;
        found->second.handling = false;
        if (answered) found->second.deadline = Clock::time_point::max();
        // Its deadline may have passed meanwhile.
        sooner = lookSooner(found->second.deadline);
    }
    if (sooner) wake.notify_all();
}

void Connections::closed(MHD_Connection* connection) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = open.find(connection);
    if (found == open.end()) return;
    const std::string& address = found->second.address;
    if (!address.empty()) {
        const auto count = perAddress.find(address);
        if (count != perAddress.end() && --count->second == 0) perAddress.erase(count);
    }
    open.erase(found);
}

void Connections::watch() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
        const Clock::time_point now = Clock::now();
        Clock::time_point next = Clock::time_point::max();
        for (auto& [connection, entry] : open) {
            if (entry.cut || entry.handling) continue;
            if (entry.deadline <= now) {
                cut(entry.socket);
                entry.cut = true;
            } else {
                next = std::min(next, entry.deadline);
            }
        }
        scheduled = next;
        if (next == Clock::time_point::max())
            wake.wait(lock);
        else
            wake.wait_until(lock, next);
    }
}

}  // namespace ztl
