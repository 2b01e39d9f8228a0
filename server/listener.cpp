#include "server/listener.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "server/connections.h"

namespace ztl {
namespace {

// The library's messages. While the daemon starts, the last one is kept to explain a
// failure; afterwards they are dropped: the server writes no log.
struct StartupLog {
    std::mutex mutex;
    bool capturing = true;  // guarded by mutex
    std::string last;       // guarded by mutex
};

void logMessage(void* log, const char* format, va_list arguments) {
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    auto& startup = *static_cast<StartupLog*>(log);
    std::lock_guard<std::mutex> lock(startup.mutex);
    if (!startup.capturing) return;
    startup.last = buffer;
    while (!startup.last.empty() && (startup.last.back() == '\n' || startup.last.back() == '\r'))
        startup.last.pop_back();
}

sockaddr_in resolve(const std::string& host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1) return address;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int error = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (error != 0 || !found)
        throw std::runtime_error("Cannot resolve the listening address " + host + ": " +
                                 ::gai_strerror(error));
    address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return address;
}

}  // namespace

static_assert(Connections::addressShare < Listener::connectionLimit,
              "one address beyond loopback must leave slots for the others");
static_assert(Listener::connectionMemory >= 2 * Controller::headLimit,
              "a head at the limit must leave room for its answer");

struct Listener::State {
    explicit State(Controller controller) : controller(std::move(controller)) {}
    ~State() {
        if (daemon) MHD_stop_daemon(daemon);
    }

    static MHD_Result admit(void* state, const sockaddr* address, socklen_t) {
        return static_cast<State*>(state)->connections.admits(address) ? MHD_YES : MHD_NO;
    }

    static void notify(void* state, MHD_Connection* connection, void** socketContext,
                       MHD_ConnectionNotificationCode code) {
        auto& self = *static_cast<State*>(state);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            self.connections.opened(connection);
            *socketContext = self.controller.opened();
        } else {
            self.connections.closed(connection);
            Controller::closed(*socketContext);
            *socketContext = nullptr;
        }
    }

    // The Controller's access callback, telling the book of connections when a request's
    // headers are complete (the library's first call), when the program works on it and
    // when its answer is queued.
    static MHD_Result access(void* state, MHD_Connection* connection, const char* url,
                             const char* method, const char* version, const char* upload,
                             size_t* uploadSize, void** context) {
        auto& self = *static_cast<State*>(state);
        self.connections.handlerCalled(connection, announcedLength(connection));
        const MHD_Result result =
            Controller::access(const_cast<Controller*>(&self.controller), connection, url, method,
                               version, upload, uploadSize, context);
        self.connections.handlerReturned(
            connection,
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_HTTP_STATUS) != nullptr);
        return result;
    }

    // The Content-Length the request announces; 0 when it has none or one that is not a
    // number (the Controller answers such a request without reading a body).
    static std::int64_t announcedLength(MHD_Connection* connection) {
        const char* text = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                       MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (!text) return 0;
        std::int64_t length = 0;
        const char* end = text + std::strlen(text);
        const auto [stop, error] = std::from_chars(text, end, length);
        return error == std::errc() && stop == end ? length : 0;
    }

    // The daemon uses these until it has stopped, so they are declared before it.
    StartupLog log;
    const Controller controller;
    Connections connections;
    MHD_Daemon* daemon = nullptr;
};

Listener::Listener(RequestHandler application, RefusalHandler refusal, bool checkHost,
                   const std::string& host, int port)
    : state(std::make_unique<State>(Controller(std::move(application), std::move(refusal),
                                               checkHost, std::to_string(port)))) {
    const sockaddr_in address = resolve(host, port);
    auto* controller = const_cast<Controller*>(&state->controller);
    State* const callbacks = state.get();
    errno = 0;
    // clang-format off
    state->daemon = MHD_start_daemon(
        MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL_INTERNAL_THREAD | MHD_USE_ERROR_LOG, 0,
        &State::admit, callbacks, &State::access, callbacks,
        // First, so that the library never writes to standard error on its own.
        MHD_OPTION_EXTERNAL_LOGGER, &logMessage, &state->log,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<const sockaddr*>(&address),
        MHD_OPTION_URI_LOG_CALLBACK, &Controller::begin, controller,
        MHD_OPTION_NOTIFY_CONNECTION, &State::notify, callbacks,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, connectionMemory,
        MHD_OPTION_CONNECTION_TIMEOUT, connectionTimeout,
        MHD_OPTION_CONNECTION_LIMIT, connectionLimit,
        MHD_OPTION_END);
    // clang-format on
    const int error = errno;
    std::string reason;
    {
        std::lock_guard<std::mutex> lock(state->log.mutex);
        state->log.capturing = false;
        reason = state->log.last;
    }
    if (!state->daemon) {
        // The library's message names the port it was given apart from the address (0),
        // so the system's own reason reads better when the library leaves it in errno.
        if (error != 0) reason = std::strerror(error);
        if (reason.empty()) reason = "The HTTP library did not start";
        throw std::runtime_error("Cannot listen on " + host + ":" + std::to_string(port) + ": " +
                                 reason);
    }
}

Listener::~Listener() = default;

std::uint16_t Listener::port() const {
    const MHD_DaemonInfo* info = MHD_get_daemon_info(state->daemon, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : 0;
}

}  // namespace ztl
