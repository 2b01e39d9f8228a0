// Shared pieces of the fuzz targets. Each target defines LLVMFuzzerTestOneInput; under
// clang it is linked with libFuzzer, in the normal build with replay.cpp, which feeds it
// every file of the committed corpus. A broken expectation aborts in both, so an input
// that shows a fault turns into a failing replay once it is added to the corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/password.h"

namespace ztl::fuzz {

inline void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz expectation broken: %s\n", what);
    std::abort();
}

inline std::string_view bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The source tree's data files (schema, templates, locales).
inline std::filesystem::path share() { return ZENTALLY_SHARE; }

// A private folder for one fuzzing process, removed when the process ends normally.
class Scratch {
public:
    Scratch()
        : path_(std::filesystem::temp_directory_path() /
                ("zentally-fuzz-" + token().substr(0, 16))) {
        std::filesystem::create_directories(path_);
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace ztl::fuzz
