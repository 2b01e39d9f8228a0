// The front end's side of the HTTP library: turns each request into a ztl::Request,
// enforces the transport rules (Host header, method, body framing and size limits, the
// restore pre-check) before a byte of the body is read, hands the request to the
// application and writes its ztl::Response with the fixed security headers.
//
// Every decision is made in the library's first call for a request; a body that is read
// is consumed whole and answered on the library's final call. Each answer closes its
// connection, so a connection serves exactly one request.
//
// The Controller's fields are set at construction and never change: the library may call
// it from any number of connection threads at once. Per-request state lives in an
// Exchange that the library carries from the URI callback to the completion callback.
#pragma once

#include <microhttpd.h>

#include <functional>
#include <string>

#include "core/http.h"

namespace ztl {

// What the Controller hands every accepted request to. Called from several threads at
// once; the callee serialises what it must.
using RequestHandler = std::function<Response(const Request&)>;

class Controller {
public:
    // `portText` is the configured port in decimal, the only port a checked Host header
    // may name.
    Controller(RequestHandler application, bool checkHost, std::string portText);

    // The library's callbacks; `controller` is this object, `context` the Exchange.
    static void* begin(void* controller, const char* target, MHD_Connection* connection);
    static MHD_Result access(void* controller, MHD_Connection* connection, const char* url,
                             const char* method, const char* version, const char* upload,
                             size_t* uploadSize, void** context);
    static void complete(void* controller, MHD_Connection* connection, void** context,
                         MHD_RequestTerminationCode code);

private:
    struct Exchange;

    MHD_Result start(MHD_Connection* connection, const char* method, Exchange& exchange) const;
    MHD_Result finish(MHD_Connection* connection, Exchange& exchange) const;
    MHD_Result dispatch(MHD_Connection* connection, const Request& request) const;
    MHD_Result send(MHD_Connection* connection, Response response) const;

    const RequestHandler application;
    const bool checkHost;
    const std::string portText;
};

}  // namespace ztl
