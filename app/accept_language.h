// Inside the application layer: which loaded locale a browser asks for with its
// Accept-Language header, for the pages shown before the ledger has a language of its own.
//
// Threads: a pure function; any thread may call it.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace ztl::app {

// The id of the loaded locale ("de_DE") that the header's language ranges ("de-AT,
// de;q=0.9,en;q=0.8") ask for first, or "" when they ask for none of them. Ranges are tried
// by falling quality (equal ones in the header's order); a range is met by the locale of the
// same tag (letter case aside), else by the first locale, in id order, of its language, so
// "de-AT" and "de" both find de_DE. A quality of 0, "*" and malformed ranges ask for nothing.
std::string preferredLocale(std::string_view header,
                            const std::map<std::string, std::string>& locales);

}  // namespace ztl::app
