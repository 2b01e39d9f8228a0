#include "core/file.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ztl {

std::string readFile(const std::filesystem::path& path) {
    const std::string failure = "Cannot read " + path.string();
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(failure);
    // A directory opens on Linux and fails only on the first read, and libstdc++ reports
    // that by throwing from inside the stream: both ways end in the same message.
    try {
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) throw std::runtime_error(failure);
        return content;
    } catch (const std::ios_base::failure&) {
        throw std::runtime_error(failure);
    }
}

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace ztl
