// Form bodies and cookies: decoding either refuses with "invalid_input" 400 or gives an
// object of UTF-8 strings without NUL bytes, and the session cookie is found without
// reading past the header.
#include "app/input.h"
#include "core/error.h"
#include "core/text.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ztl;
    const std::string_view input = fuzz::bytes(data, size);

    Request request;
    request.contentType = "application/x-www-form-urlencoded";
    request.body = std::string(input);
    try {
        const Json::Value form = app::inputFor(request);
        fuzz::require(form.isObject(), "a form is an object");
        for (const auto& key : form.getMemberNames()) {
            fuzz::require(key.find('\0') == std::string::npos, "no NUL in a key");
            fuzz::require(wellFormedUtf8(key), "every key is UTF-8");
            fuzz::require(form[key].isString(), "every value is a string");
            fuzz::require(wellFormedUtf8(form[key].asString()), "every value is UTF-8");
            fuzz::require(form[key].asString().find('\0') == std::string::npos,
                          "no NUL in a value");
        }
    } catch (const Error& error) {
        fuzz::require(error.status == 400 && std::string_view(error.what()) == "invalid_input",
                      "a refused form is invalid_input 400");
    }

    try {
        const std::string decoded = app::decode(input);
        fuzz::require(decoded.size() <= input.size(), "decoding never grows the text");
        fuzz::require(wellFormedUtf8(decoded), "a decoded text is UTF-8");
    } catch (const Error& error) {
        fuzz::require(error.status == 400, "a broken escape is 400");
    }

    const std::string token = app::cookieToken(input);
    fuzz::require(token.empty() || input.find(token) != std::string_view::npos,
                  "the token comes from the header");
    return 0;
}
