// Whole-file reading for configuration, schema, templates, locales and backups, and the
// one way a path becomes text for SQLite, YAML and messages.
#pragma once

#include <filesystem>
#include <string>

namespace ztl {

// The file's bytes, unchanged. Throws std::runtime_error("Cannot read " + path).
std::string readFile(const std::filesystem::path& path);

// The path's bytes as UTF-8 text, unchanged.
std::string utf8(const std::filesystem::path& path);

}  // namespace ztl
