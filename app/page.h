// Inside the application layer: the template language and the page shell around every
// page. Everything placed into HTML is escaped unless it is a prepared fragment.
#pragma once

#include <string>
#include <string_view>

#include "app/assets.h"
#include "core/http.h"

namespace ztl::app {

// Replaces every "{{key}}" of `text` by raw[key] unchanged, else by the escaped
// values[key], else by the escaped (*fallback)[key], else by nothing. Throws
// std::logic_error("Malformed template") for a "{{" without a closing "}}".
std::string render(std::string_view text, const Texts& values, const Texts& raw,
                   const Texts* fallback = nullptr);

// 303 to `location` with an empty plain-text body.
Response redirect(const std::string& location);

// A locale id as the document language: "en_US" gives "en-US".
std::string documentLanguage(std::string lang);

// The error page's text for `code`: "errors." + code in `texts`, else "Zentally".
std::string errorMessage(const Texts& texts, const std::string& code);

}  // namespace ztl::app
