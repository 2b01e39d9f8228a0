// The decoding of what a request carries as text: the session cookie, form escapes and
// the request body that every endpoint reading input uses.
#include "app/input.h"

#include "core/json.h"
#include "core/text.h"

namespace ztl {

namespace app {

std::string cookieToken(std::string_view cookie) {
    constexpr std::string_view name = "ztl_session=";
    while (true) {
        std::size_t end = cookie.find(';');
        std::string_view part = cookie.substr(0, end);
        std::size_t start = part.find_first_not_of(" \t");
        if (start != std::string_view::npos && part.substr(start).starts_with(name))
            return std::string(part.substr(start + name.size()));
        if (end == std::string_view::npos) return "";
        cookie.remove_prefix(end + 1);
    }
}

std::string decode(std::string_view text) { return formDecoded(text); }

Json::Value inputFor(const Request& request) {
    if (request.contentType.starts_with("application/json")) return parseJson(request.body);
    if (!request.contentType.starts_with("application/x-www-form-urlencoded"))
        throw Error(errors::unsupportedMediaType);
    Json::Value result(Json::objectValue);
    std::string_view body = request.body;
    while (!body.empty()) {
        std::size_t end = body.find('&');
        std::string_view part = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        std::size_t equals = part.find('=');
        if (equals == std::string_view::npos) throw Error(errors::undecodableInput);
        std::string key = decode(part.substr(0, equals));
        if (result.isMember(key)) throw Error(errors::undecodableInput);
        result[key] = decode(part.substr(equals + 1));
    }
    return result;
}

}  // namespace app

}  // namespace ztl
