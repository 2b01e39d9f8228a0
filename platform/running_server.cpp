// The running server's note, written by the server and read by the tray; the same on every
// system.
#include <string>
#include <system_error>

#include "platform/launcher.h"

namespace ztl::platform {
namespace {

std::string utf8Path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The same file, by name or, for another name of it (a link), by the system's identity.
bool sameFile(const std::filesystem::path& noted, const std::filesystem::path& configFile) {
    if (noted == configFile) return true;
    std::error_code error;
    return std::filesystem::equivalent(noted, configFile, error) && !error;
}

}  // namespace

std::filesystem::path runningNotePath(const std::filesystem::path& configFile) {
    std::filesystem::path note = std::filesystem::absolute(configFile).lexically_normal();
    note += ".running";
    return note;
}

std::optional<LiveNote> announceServer(const std::filesystem::path& configFile,
                                       const std::string& address) {
    const std::filesystem::path file = std::filesystem::absolute(configFile).lexically_normal();
    return LiveNote::write(runningNotePath(file), address + "\n" + utf8Path(file) + "\n");
}

std::optional<std::string> runningServer(const std::filesystem::path& configFile) {
    const std::filesystem::path file = std::filesystem::absolute(configFile).lexically_normal();
    const std::optional<std::string> text = LiveNote::read(runningNotePath(file));
    if (!text || text->empty() || text->back() != '\n') return std::nullopt;
    const std::size_t end = text->find('\n');
    if (end == 0 || end + 1 >= text->size()) return std::nullopt;
    const std::string noted = text->substr(end + 1, text->size() - end - 2);
    if (noted.find('\n') != std::string::npos) return std::nullopt;
    if (!sameFile(std::filesystem::path(std::u8string(noted.begin(), noted.end())), file))
        return std::nullopt;
    return text->substr(0, end);
}

}  // namespace ztl::platform
