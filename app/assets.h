// Inside the application layer: the rules by which start-up accepts its data files.
#pragma once

#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <map>
#include <string>

namespace ztl::app {

// True when `candidate` is a regular file (links followed) that lies strictly inside
// `base` once both are resolved, so a link out of the data directory is refused.
bool contained(const std::filesystem::path& base, const std::filesystem::path& candidate);

// Adds the scalars of `node` to `map` under dotted keys below `prefix`. Sequences and null
// values throw std::runtime_error("Locale must contain maps and scalar strings").
void flatten(const YAML::Node& node, const std::string& prefix,
             std::map<std::string, std::string>& map);

}  // namespace ztl::app
