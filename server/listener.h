// The HTTP listener: the library's daemon on one IPv4 address, with its accept thread and
// a thread per connection, every request going through the Controller.
//
// A slow or stalled client holds only its own connection thread, which the library drops
// after `connectionTimeout` seconds without traffic; at most `connectionLimit` connections
// are served at once. A client that keeps trickling is cut when its request has not arrived
// whole by its deadline, and one address beyond loopback holds only part of the slots
// (server/connections.h). Destroying the listener stops it: the listening socket closes,
// open connections are cut and every connection thread has ended when the destructor
// returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "server/controller.h"

namespace ztl {

class Listener {
public:
    static constexpr unsigned int connectionTimeout = 30;  // seconds without traffic
    static constexpr unsigned int connectionLimit = 64;
    // The library's memory for one connection, which holds the request's head and the head
    // of its answer. A head beyond Controller::headLimit that still fits is refused by the
    // Controller; one beyond this memory by the library itself.
    static constexpr std::size_t connectionMemory = 64 * 1024;

    // Starts listening on `host` (an IPv4 address or a name that resolves to one) and
    // `port` (0 picks a free port). Throws std::runtime_error naming the address and the
    // reason when the address cannot be resolved or bound.
    Listener(RequestHandler application, RefusalHandler refusal, bool checkHost,
             const std::string& host, int port);
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener();

    // The port actually bound.
    std::uint16_t port() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace ztl
