// The front end's side of the HTTP library: turns each request into a ztl::Request,
// enforces the transport rules (Host header, method, body framing and size limits, the
// restore pre-check) before a byte of the body is read, hands the request to the
// application and writes its ztl::Response with the fixed security headers. What depends on
// the routes (the query parameters kept, each route's body limit and pre-check, which paths
// are refused as the JSON envelope) the application names (app/transport.h).
//
// Every decision is made in the library's first call for a request; a body that is read
// is consumed whole and answered on the library's final call. Each answer closes its
// connection, so a connection serves exactly one request.
//
// Under "/api/" every refusal, the library's own included, is the application's JSON error
// envelope; elsewhere the Controller refuses in plain text and the library's own pages stay
// as the library makes them. Every answer, a refusal too, carries the fixed headers and is
// sent once.
//
// The Controller's fields are set at construction and never change: the library may call
// it from any number of connection threads at once. Per-connection state lives in an
// Exchange that the library keeps as the connection's socket context, from the moment the
// connection is accepted until it is closed.
#pragma once

#include <microhttpd.h>

#include <cstddef>
#include <functional>
#include <string>

#include "core/error.h"
#include "core/http.h"

namespace ztl {

// What the Controller hands every accepted request to. Called from several threads at
// once; the callee serialises what it must.
using RequestHandler = std::function<Response(const Request&)>;
// How the application words a refusal of the front end under "/api/": the answer for
// `kind` to what the front end knows of the request (its path at least).
using RefusalHandler = std::function<Response(const Request&, const ErrorKind&)>;

class Controller {
public:
    // The request line and header fields together, in bytes. Browsers send a few KiB; a
    // head beyond this is refused with 431 (414 when the request-target alone is longer).
    static constexpr std::size_t headLimit = 32 * 1024;

    // `portText` is the configured port in decimal, the only port a checked Host header
    // may name.
    Controller(RequestHandler application, RefusalHandler refusal, bool checkHost,
               std::string portText);

    // The connection's Exchange, made when the library has accepted it (null when out of
    // memory, and the connection is then dropped) and released when it closes.
    void* opened() const;
    static void closed(void* exchange);

    // The library's callbacks; `controller` is this object, `context` the Exchange.
    static void* begin(void* controller, const char* target, MHD_Connection* connection);
    static MHD_Result access(void* controller, MHD_Connection* connection, const char* url,
                             const char* method, const char* version, const char* upload,
                             size_t* uploadSize, void** context);

    // A refusal the library queues on its own for one of this program's connections (it
    // never calls the Controller for that request): sent with the fixed headers, and under
    // "/api/" as the application's envelope.
    static MHD_Result libraryRefusal(MHD_Connection* connection, unsigned int status,
                                     MHD_Response* response);

private:
    struct Exchange;

    // The Exchange the library keeps for `connection`; null for a connection of another
    // daemon, or when there was no memory for it.
    static Exchange* exchangeOf(MHD_Connection* connection);

    MHD_Result start(MHD_Connection* connection, const char* method, Exchange& exchange) const;
    MHD_Result finish(MHD_Connection* connection, Exchange& exchange) const;
    MHD_Result dispatch(MHD_Connection* connection, const Request& request) const;
    // Refuses `request` as `kind`: the application's envelope under "/api/", `text` as
    // plain text elsewhere.
    MHD_Result refuse(MHD_Connection* connection, const Request& request, const ErrorKind& kind,
                      const char* text) const;
    MHD_Result send(MHD_Connection* connection, Response response) const;

    const RequestHandler application;
    const RefusalHandler refusal;
    const bool checkHost;
    const std::string portText;
};

}  // namespace ztl
