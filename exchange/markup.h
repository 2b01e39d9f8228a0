// Text inside the XML the exports write (spreadsheet parts, bank statements). Every format
// escapes "&", "<" and ">"; each adds its own rules for a few more characters, given as
// `extra(text, at, out)`, which appends its form of text[at] and returns true, or returns
// false to keep the character as it is.
#pragma once

#include <string>
#include <string_view>

namespace ztl {

template <class Extra>
std::string escapeMarkup(std::string_view text, Extra extra) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (!extra(text, i, out))
            out += c;
    }
    return out;
}

}  // namespace ztl
