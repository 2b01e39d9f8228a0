// Whole-file reading for configuration, schema, templates, locales and backups.
#pragma once

#include <filesystem>
#include <string>

namespace ztl {

// The file's bytes, unchanged. Throws std::runtime_error("Cannot read " + path).
std::string readFile(const std::filesystem::path& path);

}  // namespace ztl
