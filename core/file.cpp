#include "core/file.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ztl {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read " + path.string());
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("Cannot read " + path.string());
    return content;
}

}  // namespace ztl
