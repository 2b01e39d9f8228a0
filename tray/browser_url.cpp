// The browser's address for a ready server, shared by every platform's tray.
#include <stdexcept>
#include <string>
#include <string_view>

#include "tray/tray.h"

namespace ztl {
namespace {

constexpr std::string_view hostCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";
constexpr std::string_view digits = "0123456789";

bool madeOf(std::string_view text, std::string_view allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

}  // namespace

std::string browserUrl(std::string_view listening) {
    const std::size_t colon = listening.rfind(':');
    const std::string_view host = listening.substr(0, colon);
    const std::string_view port =
        colon == std::string_view::npos ? std::string_view() : listening.substr(colon + 1);
    // An IPv6 address has colons and brackets, and so never qualifies.
    if (!madeOf(host, hostCharacters) || !madeOf(port, digits))
        throw std::runtime_error("The listening address cannot be opened in a browser");
    const std::string browserHost =
        host == "0.0.0.0" || host == "localhost" ? "127.0.0.1" : std::string(host);
    return "http://" + browserHost + ":" + std::string(port) + "/";
}

}  // namespace ztl
