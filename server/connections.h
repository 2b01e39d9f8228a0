// The listener's book of open connections, which keeps slow and greedy clients from
// holding every connection slot:
// - a client address beyond this machine may hold only `addressShare` connections at once;
//   loopback clients (the household's own browser, a reverse proxy on the same machine)
//   are never limited by address;
// - every connection must deliver its request whole by a deadline counted from the moment
//   it was accepted and never extended by traffic; past it, its socket is shut down and the
//   library closes the connection. The deadline waits while the program works on the
//   request, and once the answer is queued none applies: sending it is governed by the
//   library's idle timeout alone, so a large download on a slow link still completes.
//
// A watchdog thread of its own enforces the deadlines. Every member may be called from any
// thread; one mutex guards the book. The library calls admits() and then opened() for a
// connection on the one thread that accepts, so no other connection is admitted between
// the two.
#pragma once

#include <microhttpd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace ztl {

// Whether `address` (IPv4 or IPv6) is one of this machine's loopback addresses.
bool isLoopback(const sockaddr* address);

class Connections {
public:
    using Clock = std::chrono::steady_clock;

    // The connections one address beyond loopback may hold at once.
    static constexpr unsigned int addressShare = 16;
    // From acceptance to the end of the request's headers. A browser sends its headers in
    // one packet right after connecting; ten seconds leave room for a congested mobile link
    // and a browser's speculative connection that waits a moment for its request.
    static constexpr std::chrono::seconds headerTime{10};
    // Beyond the headers, a body gets a fixed grace plus the time its declared length takes
    // at `slowestUpload` bytes per second: 256 kbit/s, below the upload rate of the slowest
    // home connections still in use, so the largest backup (64 MiB) has about 35 minutes,
    // while an ordinary request (at most 64 KiB) must be complete within 22 seconds.
    static constexpr std::chrono::seconds bodyGrace{10};
    static constexpr std::int64_t slowestUpload = 32 * 1024;

    // The deadline, counted from acceptance, for a request whose body is `length` bytes
    // long (0 without a body; a negative length counts as 0).
    static Clock::duration requestTime(std::int64_t length);

    Connections();
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;
    // Stops the watchdog; the library must have stopped calling first.
    ~Connections();

    // Whether a new connection from `address` may be served.
    bool admits(const sockaddr* address) const;
    // A connection the library has accepted and will serve: counted against its address
    // and given the deadline for its headers.
    void opened(MHD_Connection* connection);
    // The library calls the request handler for it: the request's headers are complete and
    // announce a body of `length` bytes, so the deadline moves to acceptance +
    // requestTime(length) (on the first call only). Until handlerReturned, the connection
    // is never cut: the time the program itself takes to answer is not the client's.
    void handlerCalled(MHD_Connection* connection, std::int64_t length);
    // The handler has returned; `answered` when it has queued the answer, which ends the
    // deadline.
    void handlerReturned(MHD_Connection* connection, bool answered);
    // The library is closing it: it leaves the book before its socket is closed, so the
    // watchdog never touches a socket number that may already name another connection.
    void closed(MHD_Connection* connection);

private:
    struct Entry {
        MHD_socket socket;
        std::string address;  // raw address bytes; empty for loopback (not counted)
        Clock::time_point accepted;
        Clock::time_point deadline;  // max() when none
        bool headersComplete = false;
        bool handling = false;  // inside the request handler
        bool cut = false;       // shut down already
    };

    void watch();
    // Whether the watchdog must look before it planned to, for a connection whose deadline
    // is now `deadline`; if so it is told once, not for every connection that follows. With
    // the mutex held.
    bool lookSooner(Clock::time_point deadline);

    mutable std::mutex mutex;
    std::condition_variable wake;                    // the book or `stopping` changed
    std::map<MHD_Connection*, Entry> open;           // guarded by mutex
    std::map<std::string, unsigned int> perAddress;  // guarded by mutex; no zero counts
    bool stopping = false;                           // guarded by mutex
    // When the watchdog looks next (max: when told); guarded by mutex.
    Clock::time_point scheduled = Clock::time_point::max();
    std::thread watchdog;  // last: starts once the rest exists
};

}  // namespace ztl
