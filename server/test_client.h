// The one HTTP client of the tests that drive a real server over loopback, on POSIX sockets
// and on winsock. At the bottom it sends exactly the bytes a test gives it, in as many pieces
// and at the moments the test chooses, so malformed, half-sent and trickled requests can be
// written, and gives back the raw answer or a parsed one (status, headers, body, the body as
// JSON). Above that it speaks as a browser's scripts do: a request with its Host line, the
// session cookie and the X-CSRF-Token header, first-run setup and sign-in. Every wait is
// bounded by a receive timeout, so a server that never answers fails the test instead of
// hanging it.
//
// Nothing here asserts: a request that got no answer says so (`answered` false, an empty
// cookie), and the test decides. On Windows the caller starts winsock (WSAStartup) before any
// of this is used. A Connection is used by one thread at a time; the free functions may be
// called from any.
#pragma once

#include <json/value.h>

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
    // Whether the body is JSON text, and what it holds (null when it is none), read once when
    // the answer is parsed. A reference into this reply: a loop over call(...).json() would
    // read a reply already gone, so keep the reply in a variable first.
    bool holdsJson() const { return isJson; }
    const Json::Value& json() const { return parsed; }

private:
    friend Reply parseReply(const std::string& raw);
    bool isJson = false;
    Json::Value parsed;
};

// The answer in `raw`; not answered unless it starts with "HTTP/1." and its head ends.
Reply parseReply(const std::string& raw);

// How many answers `raw` holds: status lines at the start of a line. One request is
// answered once.
std::size_t statusLines(const std::string& raw);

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

// --- as a browser's scripts speak ---

using Headers = std::vector<std::pair<std::string, std::string>>;

// `method` `target` to 127.0.0.1:`port` on a fresh connection, with the Host line naming the
// port, "Connection: close", `headers`, and a Content-Length whenever there is a body or the
// method is not GET.
Reply request(std::uint16_t port, const std::string& method, const std::string& target,
              const Headers& headers = {}, const std::string& body = "",
              std::chrono::milliseconds patience = defaultPatience);

// A signed-in browser: what it sends back as its Cookie header ("ztl_session=..."; empty when
// the sign-in failed), the token its changing requests carry, and the whole Set-Cookie line
// the sign-in answered with, attributes and all.
struct Browser {
    std::string cookie;
    std::string csrf;
    std::string setCookie;
};

// A request as the browser's scripts send it. With a browser it carries its cookie; a
// request other than a GET carries `contentType` and the browser's token (without one, the
// sign-in marker).
Reply call(std::uint16_t port, const Browser* browser, const std::string& method,
           const std::string& target, const std::string& body = "",
           const std::string& contentType = "application/json",
           std::chrono::milliseconds patience = defaultPatience);

// First-run setup through the setup form, with the administrator "admin" and `password`;
// true when the server took it (a redirect).
bool setUp(std::uint16_t port, const std::string& password);

// Sign-in through the API.
Browser signIn(std::uint16_t port, const std::string& username, const std::string& password,
               std::chrono::milliseconds patience = defaultPatience);

}  // namespace ztl::client
