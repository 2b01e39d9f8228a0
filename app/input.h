// Inside the application layer: the decoding of what a request carries as text, the
// session cookie, form escapes and the request body, for every handler that reads input.
#pragma once

#include <json/value.h>

#include <string>
#include <string_view>

#include "core/http.h"

namespace ztl::app {

// The session token named by the Cookie header `cookie`; empty when it names none.
std::string cookieToken(std::string_view cookie);

// The request body as a JSON object: a JSON body, or a form body whose every value is a
// string. Undecodable input is Error("invalid_input", 400); another content type
// Error("invalid_input", 415).
Json::Value inputFor(const Request& request);

// Form decoding of one key or value: ztl::formDecoded, which the records layer shares for
// the text of a search.
std::string decode(std::string_view text);

}  // namespace ztl::app
