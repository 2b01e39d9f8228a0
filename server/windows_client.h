// A loopback HTTP client for the checks of the Windows programs under Wine: one request per
// connection, everything the server sends until it closes.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>

namespace ztl::windows_client {

// A loopback socket bound to a port the system picked; listening when asked. Closed
// with the object, so `BoundSocket(false).port` is a port that is free at that moment.
struct BoundSocket {
    explicit BoundSocket(bool listening);
    ~BoundSocket();
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

    SOCKET handle;
    std::uint16_t port = 0;
};

// Sends `request` as it stands to 127.0.0.1:`port` and returns the raw answer, or "" when
// nothing listens. A receive waits at most `receiveLimitMs`.
std::string exchange(std::uint16_t port, const std::string& request, DWORD receiveLimitMs);

}  // namespace ztl::windows_client
