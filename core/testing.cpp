/*
 * Finds the build tree through an environment variable and gives each test a directory of its own,
 * which lasts as long as the object that made it.
 */
#include "core/testing.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "core/password.h"

namespace ztl::fixtures {

std::filesystem::path buildTree() {
    const char* build = std::getenv("ZENTALLY_BUILD");
    if (build == nullptr) throw std::runtime_error("ZENTALLY_BUILD is not set");
    return std::filesystem::path(build);
}

std::filesystem::path shareDirectory() { return buildTree() / "share" / "zentally"; }

TemporaryDirectory::TemporaryDirectory()
    : path_(std::filesystem::temp_directory_path() / ("zentally-test-" + token().substr(0, 16))) {
    // An existing directory is no error here, so keeping two objects apart rests on the 16 token
    // characters in the name.
    std::filesystem::create_directories(path_);
}

TemporaryDirectory::~TemporaryDirectory() {
    // A destructor that throws ends the program; this overload reports a failed removal through
    // the code instead.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TemporaryDirectory::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so sorting lets a test compare against a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace ztl::fixtures
