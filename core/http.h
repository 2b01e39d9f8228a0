// The records through which the application talks HTTP without seeing the HTTP
// library: the request the front end builds and the response the application returns.
// Both are plain values; the front end fills a Request once and never changes it.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/error.h"

namespace ztl {

struct Request {
    std::string method;          // as received, case kept
    std::string path;            // request-target before the first "?", never percent-decoded
    std::string body;            // bytes; empty unless the body was read
    std::string cookie;          // Cookie header
    std::string csrf;            // X-CSRF-Token header
    std::string authorization;   // Authorization header: an access token, for scripts
    std::string contentType;     // Content-Type header
    std::string acceptLanguage;  // Accept-Language header: the languages the browser prefers
    std::string today;           // X-Zentally-Today header: the calendar day of the page
    std::map<std::string, std::string> query;  // only the known parameters, raw values
    std::string client;                        // the peer's IP address as text; empty when unknown
    bool loopback = true;                      // the peer is this machine (127.0.0.0/8, ::1)
    bool precheck = false;  // true while a large upload is checked before its body is read
};

struct Response {
    Response() = default;
    Response(int status, std::string contentType, std::string body)
        : status(status), contentType(std::move(contentType)), body(std::move(body)) {}

    int status = 200;
    std::string contentType;
    std::string body;
    std::string cookie;    // Set-Cookie; empty means none
    std::string location;  // Location; empty means none
    std::string filename;  // non-empty makes the answer a download
    // `body` compressed with gzip beforehand (a static asset, compressed once at start-up and
    // shared by every answer that sends it): what a client that takes gzip gets instead.
    // Null leaves the choice to the front end, which compresses text answers itself.
    std::shared_ptr<const std::string> gzipBody;
};

}  // namespace ztl
