#include "server/controller.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "app/today.h"
#include "app/transport.h"
#include "core/gzip.h"
#include "core/text.h"
#include "server/connections.h"

namespace ztl {
namespace {

// Compared as exact text, so "get" is refused with 405.
constexpr std::array<std::string_view, 7> methods = {"GET", "POST",    "PATCH", "DELETE",
                                                     "PUT", "OPTIONS", "HEAD"};

// With 'none' as the default, a kind of resource that has no directive of its own here is blocked.
constexpr const char* contentSecurityPolicy =
    "default-src 'none'; script-src 'self'; connect-src 'self'; style-src 'self'; "
    "form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

// The statuses this program answers with, and those the HTTP library answers with on its
// own before a request reaches the Controller: 400 (a malformed request or length), 413
// (Content-Length beyond what it can count), 414 (request line too long for its buffer),
// 431 (headers too large for it), 505 (an HTTP version it does not speak) and 500.
struct Phrase {
    unsigned int status;
    std::string_view text;
};

constexpr Phrase phrases[] = {
    {200, "OK"},
    {201, "Created"},
    {204, "No Content"},
    {303, "See Other"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {409, "Conflict"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {422, "Unprocessable Content"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {503, "Service Unavailable"},
    {505, "HTTP Version Not Supported"},
};

std::string_view reasonPhrase(unsigned int status) {
    for (const Phrase& phrase : phrases)
        if (phrase.status == status) return phrase.text;
    // A status outside the table, such as 302, keeps its number and gets this phrase.
    return "Internal Server Error";
}

// The library's nullable strings as standard ones; null gives the empty string.
std::string standard(const char* text) { return text ? std::string(text) : std::string(); }

bool equalsIgnoringCase(std::string_view text, std::string_view other) {
    if (text.size() != other.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (std::size_t i = 0; i < text.size(); ++i)
        if (lower(text[i]) != lower(other[i])) return false;
    return true;
}

// Every value of the request header `name` (any case), in the order received. Read from the
// library's list itself: its lookup by name answers only the first, and this program hides
// some headers from the lookup (the end of this file).
std::vector<std::string> headerValues(MHD_Connection* connection, std::string_view name) {
    struct Search {
        std::string_view name;
        std::vector<std::string> values;
    } search{name, {}};
    MHD_get_connection_values_n(
        connection, MHD_HEADER_KIND,
        [](void* context, MHD_ValueKind, const char* key, size_t keySize, const char* value,
           size_t valueSize) {
            auto& found = *static_cast<Search*>(context);
            if (key && equalsIgnoringCase(std::string_view(key, keySize), found.name))
                found.values.emplace_back(value ? value : "", value ? valueSize : 0);
            return MHD_YES;
        },
        &search);
    return search.values;
}

std::string header(MHD_Connection* connection, std::string_view name) {
    std::vector<std::string> values = headerValues(connection, name);
    return values.empty() ? std::string() : std::move(values.front());
}

bool hasHeader(MHD_Connection* connection, std::string_view name) {
    return !headerValues(connection, name).empty();
}

// A Content-Length of decimal digits only, counted as the library counts it; nothing when it
// holds anything else or exceeds 64 bits.
std::optional<std::uint64_t> counted(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool onlyDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Fills `path` and `query` from the raw request-target, never percent-decoded.
void splitTarget(std::string_view target, Request& request) {
    target = target.substr(0, target.find('#'));
    const std::size_t question = target.find('?');
    request.path = std::string(target.substr(0, question));
    if (request.path.empty()) request.path.push_back('/');
    if (question == std::string_view::npos) return;
    std::string_view rest = target.substr(question + 1);
    while (true) {
        const std::size_t ampersand = rest.find('&');
        const std::string_view item = rest.substr(0, ampersand);
        const std::size_t equals = item.find('=');
        const std::string_view name = item.substr(0, equals);
        // The application names what its handlers read; every other parameter is dropped.
        if (app::readsQueryParameter(name))
            request.query.emplace(std::string(name), equals == std::string_view::npos
                                                         ? ""
                                                         : std::string(item.substr(equals + 1)));
        if (ampersand == std::string_view::npos) break;
        rest = rest.substr(ampersand + 1);
    }
}

Response plain(int status, std::string text) {
    return Response(status, "text/plain", std::move(text));
}

// What the library's own refusals with `status` mean.
const ErrorKind& libraryRefusalKind(unsigned int status) {
    for (const ErrorKind* kind : {&errors::invalidRequest, &errors::bodyLimit, &errors::targetLimit,
                                  &errors::headerLimit, &errors::httpVersion})
        if (static_cast<unsigned int>(kind->status) == status) return *kind;
    return errors::internal;
}

bool addFixedHeaders(MHD_Response* answer, const std::string& contentType) {
    return MHD_add_response_header(answer, MHD_HTTP_HEADER_CONTENT_TYPE, contentType.c_str()) ==
               MHD_YES &&
           MHD_add_response_header(answer, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store") == MHD_YES &&
           MHD_add_response_header(answer, "X-Content-Type-Options", "nosniff") == MHD_YES &&
           MHD_add_response_header(answer, "Referrer-Policy", "no-referrer") == MHD_YES &&
           MHD_add_response_header(answer, "Content-Security-Policy", contentSecurityPolicy) ==
               MHD_YES &&
           MHD_add_response_header(answer, MHD_HTTP_HEADER_CONNECTION, "close") == MHD_YES &&
           MHD_add_response_header(answer, MHD_HTTP_HEADER_VARY, "Accept-Encoding") == MHD_YES;
}

#ifndef _WIN32
// The library's own MHD_queue_response and MHD_lookup_connection_value_n, which this
// program replaces for the library (at the end of this file); its own calls go to these.
template <typename Function>
Function libraryFunction(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using Queue = decltype(&MHD_queue_response);
using Lookup = decltype(&MHD_lookup_connection_value_n);

// Whether the library may frame the request's body by its Content-Length: each one it
// carries states the same length in digits the library can count. A request it may not is
// refused by the Controller (or, with no length stated at all, read without a body).
bool framedForLibrary(MHD_Connection* connection) {
    const std::vector<std::string> lengths =
        headerValues(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
    for (const std::string& length : lengths)
        if (length != lengths.front()) return false;
    return lengths.empty() || counted(lengths.front());
}
#endif

MHD_Result queue(MHD_Connection* connection, unsigned int status, MHD_Response* response) {
#ifdef _WIN32
    return MHD_queue_response(connection, status, response);
#else
    static const Queue library = libraryFunction<Queue>("MHD_queue_response");
    return library ? library(connection, status, response) : MHD_NO;
#endif
}

using SharedBody = std::shared_ptr<const std::string>;

void releaseBody(void* body) { delete static_cast<SharedBody*>(body); }

// Text answers go out compressed to a client that takes gzip; downloads, other types and
// bodies too small to gain anything go out as they are.
constexpr std::size_t smallestCompressed = 256;
constexpr std::string_view compressibleTypes[] = {"text/html", "text/css", "text/javascript",
                                                  "application/json"};

bool compressible(const Response& response) {
    if (!response.filename.empty()) return false;
    for (std::string_view type : compressibleTypes)
        if (response.contentType.starts_with(type)) return true;
    return false;
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool sameLetters(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (static_cast<char>(text[i] | 0x20) != lower[i]) return false;
    return true;
}

// The quality of one Accept-Encoding item ("gzip;q=0.5"): its "q" parameter, 1 without one,
// -1 when the parameter is not a quality ("q=2", "q=x"), which leaves the item out.
int quality(std::string_view parameters) {
    while (!parameters.empty()) {
        const std::size_t semicolon = parameters.find(';');
        const std::string_view parameter = trimmed(parameters.substr(0, semicolon));
        parameters = semicolon == std::string_view::npos ? std::string_view()
                                                         : parameters.substr(semicolon + 1);
        const std::size_t equals = parameter.find('=');
        if (equals == std::string_view::npos ||
            !sameLetters(trimmed(parameter.substr(0, equals)), "q"))
            continue;
        const std::string_view value = trimmed(parameter.substr(equals + 1));
        // "0" or "1", then up to three decimals; a quality never exceeds 1.
        if (value.empty() || value.size() > 5 || (value[0] != '0' && value[0] != '1')) return -1;
        int thousandths = value[0] == '1' ? 1000 : 0;
        if (value.size() > 1) {
            if (value[1] != '.') return -1;
            int scale = 100;
            for (char digit : value.substr(2)) {
                if (digit < '0' || digit > '9') return -1;
                thousandths += (digit - '0') * scale;
                scale /= 10;
            }
        }
        return thousandths > 1000 ? -1 : thousandths;
    }
    return 1000;
}

// Whether the Accept-Encoding value `accepted` takes gzip: named (or by its old name
// "x-gzip") with a quality above zero, or, when not named, "*" with one.
bool takesGzip(std::string_view accepted) {
    int named = -1;
    int any = -1;
    while (!accepted.empty()) {
        const std::size_t comma = accepted.find(',');
        const std::string_view item = accepted.substr(0, comma);
        accepted =
            comma == std::string_view::npos ? std::string_view() : accepted.substr(comma + 1);
        const std::size_t semicolon = item.find(';');
        const std::string_view coding = trimmed(item.substr(0, semicolon));
        const int q =
            semicolon == std::string_view::npos ? 1000 : quality(item.substr(semicolon + 1));
        if (sameLetters(coding, "gzip") || sameLetters(coding, "x-gzip"))
            named = std::max(named, q);
        else if (coding == "*")
            any = std::max(any, q);
    }
    return named >= 0 ? named > 0 : any > 0;
}

// Fills `client` and `loopback` from the connection's peer address.
void identifyClient(MHD_Connection* connection, Request& request) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) {
        request.loopback = false;
        return;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (info->client_addr->sa_family == AF_INET) {
        const auto* address = reinterpret_cast<const sockaddr_in*>(info->client_addr);
        ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    } else if (info->client_addr->sa_family == AF_INET6) {
        const auto* address = reinterpret_cast<const sockaddr_in6*>(info->client_addr);
        ::inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text);
    }
    request.loopback = isLoopback(info->client_addr);
    request.client = text;
}

}  // namespace

// One connection's state between the library's calls. A connection serves one request:
// every answer closes it.
struct Controller::Exchange {
    explicit Exchange(const Controller& controller) : controller(controller) {}

    const Controller& controller;
    bool targetKnown = false;  // the request line has arrived
    std::string target;        // the raw request-target
    bool started = false;      // the first call has been made
    bool failed = false;       // reading the body failed; the rest is discarded
    // The announced body size, set only when start() leaves the body to be read; finish() compares
    // the received size with it.
    std::int64_t length = 0;
    Request request;
};

Controller::Controller(RequestHandler application, RefusalHandler refusal, bool checkHost,
                       std::string portText)
    : application(std::move(application)),
      refusal(std::move(refusal)),
      checkHost(checkHost),
      portText(std::move(portText)) {}

void* Controller::opened() const { return new (std::nothrow) Exchange(*this); }

void Controller::closed(void* exchange) { delete static_cast<Exchange*>(exchange); }

Controller::Exchange* Controller::exchangeOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Exchange*>(info->socket_context) : nullptr;
}

void* Controller::begin(void*, const char* target, MHD_Connection* connection) {
    Exchange* exchange = exchangeOf(connection);
    if (!exchange) return nullptr;
    try {
        exchange->target = standard(target);
    } catch (...) {
        return nullptr;
    }
    exchange->targetKnown = true;
    return exchange;
}

MHD_Result Controller::access(void* controller, MHD_Connection* connection, const char*,
                              const char* method, const char*, const char* upload,
                              size_t* uploadSize, void** context) {
    auto& self = *static_cast<const Controller*>(controller);
    auto* exchange = static_cast<Exchange*>(*context);
    if (!exchange) return MHD_NO;  // out of memory in begin(): drop the connection
    if (!exchange->started) {
        // The first call and the final one both come without upload data, so this flag is what
        // tells them apart.
        exchange->started = true;
        return self.start(connection, method, *exchange);
    }
    // Setting the size to 0 reports the piece as consumed. This happens after a failed append too,
    // so that the library gets to the final call, where finish() answers 400.
    if (*uploadSize > 0) {
        if (!exchange->failed) {
            try {
                exchange->request.body.append(upload, *uploadSize);
            } catch (const std::exception&) {
                exchange->failed = true;
                exchange->request.body = std::string();
            }
        }
        *uploadSize = 0;
        return MHD_YES;
    }
    return self.finish(connection, *exchange);
}

MHD_Result Controller::libraryRefusal(MHD_Connection* connection, unsigned int status,
                                      MHD_Response* response) {
    const Exchange* exchange = exchangeOf(connection);
    if (!exchange) return queue(connection, status, response);
    try {
        // Before the request line has arrived whole (a request-target beyond the library's
        // buffer, an HTTP version it does not speak) the path is not known.
        if (exchange->targetKnown) {
            Request request;
            splitTarget(exchange->target, request);
            if (app::answersInJson(request.path)) {
                request.acceptLanguage = header(connection, MHD_HTTP_HEADER_ACCEPT_LANGUAGE);
                return exchange->controller.send(
                    connection, exchange->controller.refusal(request, libraryRefusalKind(status)));
            }
        }
    } catch (const std::exception&) {
        // The library's own page stands.
    }
    // The library's page is a short HTML text.
    if (!addFixedHeaders(response, "text/html; charset=utf-8")) return MHD_NO;
    return queue(connection, status, response);
}

MHD_Result Controller::start(MHD_Connection* connection, const char* method,
                             Exchange& exchange) const {
    Request& request = exchange.request;
    try {
        request.method = standard(method);
        splitTarget(exchange.target, request);
        request.acceptLanguage = header(connection, MHD_HTTP_HEADER_ACCEPT_LANGUAGE);
        if (checkHost) {
            const std::string host = header(connection, MHD_HTTP_HEADER_HOST);
            if (host != "localhost" && host != "127.0.0.1" && host != "localhost:" + portText &&
                host != "127.0.0.1:" + portText)
                return refuse(connection, request, errors::invalidHost, "Invalid Host header");
        }
        bool allowed = false;
        for (std::string_view known : methods) allowed = allowed || request.method == known;
        if (!allowed) return refuse(connection, request, errors::method, "Method Not Allowed");

        // The library takes heads up to its memory for the connection; beyond the limit they
        // are refused here, while there is still room for the answer.
        if (exchange.target.size() > headLimit)
            return refuse(connection, request, errors::targetLimit, "URI Too Long");
        const MHD_ConnectionInfo* head =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
        if (head && head->header_size > headLimit)
            return refuse(connection, request, errors::headerLimit,
                          "Request Header Fields Too Large");

        identifyClient(connection, request);
        request.cookie = header(connection, MHD_HTTP_HEADER_COOKIE);
        request.csrf = header(connection, "X-CSRF-Token");
        request.authorization = header(connection, MHD_HTTP_HEADER_AUTHORIZATION);
        request.contentType = header(connection, MHD_HTTP_HEADER_CONTENT_TYPE);
        request.today = header(connection, app::todayHeader);

        if (hasHeader(connection, MHD_HTTP_HEADER_TRANSFER_ENCODING))
            return refuse(connection, request, errors::fixedLength,
                          "A fixed Content-Length is required");
        // Repeated with one value, the header counts once (RFC 9110, 8.6); with differing
        // values nobody knows where the body ends.
        const std::vector<std::string> lengths =
            headerValues(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
        for (const std::string& other : lengths)
            if (other != lengths.front())
                return refuse(connection, request, errors::invalidLength, "Invalid Content-Length");
        const std::string lengthText = lengths.empty() ? std::string() : lengths.front();
        if (lengthText.empty()) return dispatch(connection, request);

        std::int64_t length = std::numeric_limits<std::int64_t>::max();
        const std::optional<std::uint64_t> digits = counted(lengthText);
        if (digits && *digits < static_cast<std::uint64_t>(length)) {
            length = static_cast<std::int64_t>(*digits);
        } else if (!onlyDigits(lengthText)) {
            // Digits too many to count stand for a length beyond every limit; anything else
            // but a negative number is no length at all.
            try {
                length = integer(lengthText);
            } catch (const std::exception&) {
                return refuse(connection, request, errors::invalidLength, "Invalid request body");
            }
        }
        const app::BodyRule body = app::bodyRule(request.method, request.path);
        if (length > body.limit)
            return refuse(connection, request, errors::bodyLimit, "Request body exceeds the limit");
        if (length < 0)
            return refuse(connection, request, errors::invalidLength, "Invalid Content-Length");
        if (length == 0) return dispatch(connection, request);
        if (body.precheck) {
            // The application decides on the upload before its body costs a transfer.
            request.precheck = true;
            Response answer;
            try {
                answer = application(request);
            } catch (const std::exception&) {
                request.precheck = false;
                return refuse(connection, request, errors::undecodableInput,
                              "Invalid request body");
            }
            request.precheck = false;
            if (answer.status != 204) return send(connection, std::move(answer));
        }
        // A GET body is never read; the connection closes after the answer, so it never
        // reaches another request.
        if (request.method == "GET") return dispatch(connection, request);
        exchange.length = length;
        return MHD_YES;
    } catch (const std::exception&) {
        return refuse(connection, request, errors::internal, "Internal Server Error");
    }
}

MHD_Result Controller::finish(MHD_Connection* connection, Exchange& exchange) const {
    if (exchange.failed)
        return refuse(connection, exchange.request, errors::undecodableInput,
                      "Invalid request body");
    if (static_cast<std::int64_t>(exchange.request.body.size()) != exchange.length)
        return refuse(connection, exchange.request, errors::incompleteBody,
                      "Incomplete request body");
    return dispatch(connection, exchange.request);
}

MHD_Result Controller::dispatch(MHD_Connection* connection, const Request& request) const {
    // The application answers its own failures; anything escaping it must still not
    // cross into the library's C code.
    try {
        return send(connection, application(request));
    } catch (...) {
        return refuse(connection, request, errors::internal, "Internal Server Error");
    }
}

MHD_Result Controller::refuse(MHD_Connection* connection, const Request& request,
                              const ErrorKind& kind, const char* text) const {
    if (app::answersInJson(request.path)) {
        try {
            return send(connection, refusal(request, kind));
        } catch (...) {
            // Plain text still tells what went wrong.
        }
    }
    return send(connection, plain(kind.status, text));
}

MHD_Result Controller::send(MHD_Connection* connection, Response response) const {
    SharedBody* body = nullptr;
    bool gzipped = false;
    try {
        SharedBody chosen;
        if (compressible(response) &&
            takesGzip(header(connection, MHD_HTTP_HEADER_ACCEPT_ENCODING))) {
            if (response.gzipBody) {
                chosen = response.gzipBody;
            } else if (response.body.size() >= smallestCompressed) {
                chosen =
                    std::make_shared<const std::string>(gzip(response.body, defaultCompression));
            }
            gzipped = chosen != nullptr;
        }
        if (!chosen) chosen = std::make_shared<const std::string>(std::move(response.body));
        body = new SharedBody(std::move(chosen));
    } catch (const std::exception&) {
        return MHD_NO;  // out of memory: drop the connection
    }
    MHD_Response* answer = MHD_create_response_from_buffer_with_free_callback_cls(
        (*body)->size(), const_cast<char*>((*body)->data()), releaseBody, body);
    if (!answer) {
        delete body;
        return MHD_NO;
    }
    bool headersAccepted =
        addFixedHeaders(answer, response.contentType) &&
        (!gzipped ||
         MHD_add_response_header(answer, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip") == MHD_YES);
    try {
        if (headersAccepted && !response.filename.empty())
            headersAccepted =
                MHD_add_response_header(
                    answer, MHD_HTTP_HEADER_CONTENT_DISPOSITION,
                    ("attachment; filename=\"" + response.filename + "\"").c_str()) == MHD_YES;
    } catch (const std::exception&) {
        headersAccepted = false;
    }
    if (headersAccepted && !response.cookie.empty())
        headersAccepted = MHD_add_response_header(answer, MHD_HTTP_HEADER_SET_COOKIE,
                                                  response.cookie.c_str()) == MHD_YES;
    if (headersAccepted && !response.location.empty())
        headersAccepted = MHD_add_response_header(answer, MHD_HTTP_HEADER_LOCATION,
                                                  response.location.c_str()) == MHD_YES;
    if (!headersAccepted) {
        // A header the library refuses (a line break in a value) is the application's
        // fault, never sent half-formed.
        MHD_destroy_response(answer);
        if (response.status == 500 && response.contentType == "text/plain") return MHD_NO;
        return send(connection, plain(500, "Internal Server Error"));
    }
    const MHD_Result queued = queue(connection, static_cast<unsigned int>(response.status), answer);
    MHD_destroy_response(answer);
    return queued;
}

}  // namespace ztl

#ifndef _WIN32
// The library queues its own refusals through this function. Defined here, like the two
// below, it replaces the library's for the library itself (calls inside the shared library
// go through the dynamic linker), so that those refusals carry the fixed headers and, under
// "/api/", the application's envelope. The program's own answers reach the library's
// definition directly. A statically linked library (Windows) keeps its own: there the
// library's refusals go out as it makes them.
extern "C" MHD_Result MHD_queue_response(MHD_Connection* connection, unsigned int status,
                                         MHD_Response* response) {
    return ztl::Controller::libraryRefusal(connection, status, response);
}

// The library reads a few request headers for itself through this lookup; two of them it
// does better not to see:
// - a Content-Length it cannot frame the body by (two that differ, one that is no plain
//   number): it would refuse the request itself while its headers are parsed, and then
//   queues its answer's head a second time. Without it, it reads no body and the
//   Controller refuses the request;
// - the Cookie header, which it copies for a parsing this program never uses: a large one
//   fails that copy, with the same doubled answer.
// The Controller reads its headers from the library's list and never looks them up here.
extern "C" MHD_Result MHD_lookup_connection_value_n(MHD_Connection* connection, MHD_ValueKind kind,
                                                    const char* key, size_t keySize,
                                                    const char** value, size_t* valueSize) {
    if (key && (kind & MHD_HEADER_KIND)) {
        const std::string_view name(key, keySize);
        if (ztl::equalsIgnoringCase(name, MHD_HTTP_HEADER_COOKIE)) return MHD_NO;
        if (ztl::equalsIgnoringCase(name, MHD_HTTP_HEADER_CONTENT_LENGTH) &&
            !ztl::framedForLibrary(connection))
            return MHD_NO;
    }
    static const ztl::Lookup library =
        ztl::libraryFunction<ztl::Lookup>("MHD_lookup_connection_value_n");
    return library ? library(connection, kind, key, keySize, value, valueSize) : MHD_NO;
}
#endif

// The library takes the status line's reason phrase from these two functions and offers
// no other way to choose it. Defining them in the program replaces the library's own
// table (calls inside the shared library go through the dynamic linker), so every answer,
// the library's own refusals included, carries the phrases of the table above.
extern "C" const char* MHD_get_reason_phrase_for(unsigned int code) {
    return ztl::reasonPhrase(code).data();
}

// Uses the same lookup as the function above, so length and text belong together.
extern "C" size_t MHD_get_reason_phrase_len_for(unsigned int code) {
    return ztl::reasonPhrase(code).size();
}
