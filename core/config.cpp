#include "core/config.h"

#include <yaml-cpp/yaml.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "core/file.h"
#include "core/password.h"
#include "core/text.h"
#include "platform/platform.h"

namespace ztl {
namespace {

bool isDirectory(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool entryExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// A path value of the file: relative values are relative to the configuration's folder,
// never to the working directory. A missing key or a non-scalar throws the YAML library's
// exception, which the caller translates.
std::filesystem::path resolve(const std::filesystem::path& directory, const YAML::Node& node) {
    const std::string text = node.as<std::string>();
    if (text.empty()) throw std::runtime_error("Configuration paths must be nonempty");
    // A path is written back as YAML, which holds Unicode text only: bytes that are not
    // UTF-8 would come back as other characters, naming another file.
    if (!wellFormedUtf8(text)) throw std::runtime_error("Configuration paths must be UTF-8 text");
    const std::filesystem::path value(std::u8string(text.begin(), text.end()));
    return (directory / value).lexically_normal();
}

// The running program's own data folder `own` stands in for a configured one that is gone
// when the configuration named the same folder of a program (".../share/zentally/lang"):
// the program's folder has moved, as a portable one does, and its data went with it. A
// configured folder of any other name is the user's own, and its absence stays an error.
std::filesystem::path movedWithTheProgram(const std::filesystem::path& configured,
                                          const std::filesystem::path& own,
                                          const std::filesystem::path& share) {
    if (isDirectory(configured) || share.filename() != "zentally" ||
        share.parent_path().filename() != "share" || !isDirectory(own))
        return configured;
    const std::filesystem::path tail = own.lexically_relative(share.parent_path().parent_path());
    std::filesystem::path end = configured;
    for (auto part = std::make_reverse_iterator(tail.end());
         part != std::make_reverse_iterator(tail.begin()); ++part) {
        if (end.filename() != *part) return configured;
        end = end.parent_path();
    }
    return own;
}

// A path as the file holds it: inside the configuration's folder relative to it (with "/"
// on every system), so that the folder moves with what it holds (the ledger in data/, a
// portable installation's programs and data beside the file); any other path absolute.
std::string written(const std::filesystem::path& path, const std::filesystem::path& directory) {
    const std::filesystem::path relative = path.lexically_relative(directory);
    if (relative.empty() || relative == "." || *relative.begin() == "..") return utf8(path);
    const std::u8string text = relative.generic_u8string();
    return std::string(text.begin(), text.end());
}

// Writes `text` to `target` through a temporary file beside it, so that `target` is
// either untouched or complete. Without `replace` an existing `target` wins: the call
// backs off silently. No temporary file is left behind on any path.
//
// The temporary file reaches the disk before the rename, and the folder after it: a power
// cut may otherwise keep the rename but not the contents (an empty configuration) or lose
// the rename after the old file was gone from the cache.
void writeConfig(const std::filesystem::path& target, const std::string& text, bool replace) {
    std::filesystem::path temporary = target;
    temporary += "." + token();
    try {
        std::ofstream out;
        out.exceptions(std::ios::badbit | std::ios::failbit);
        out.open(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (const std::error_code error = platform::syncToDisk(temporary))
            throw std::system_error(error, "Cannot save config.yaml");
        const std::error_code error = platform::moveFile(temporary, target, replace);
        if (error) {
            if (!replace && error == std::errc::file_exists) {
                std::error_code ignored;
                std::filesystem::remove(temporary, ignored);
                return;
            }
            throw std::system_error(error, "Cannot save config.yaml");
        }
        // The rename has happened; a failed sync still means it may not survive a power cut.
        if (const std::error_code synced = platform::syncToDisk(target.parent_path()))
            throw std::system_error(synced, "Cannot save config.yaml");
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
}

}  // namespace

Config Config::load(const std::filesystem::path& file, const std::string* text) {
    Config config;
    config.file = std::filesystem::absolute(file).lexically_normal();
    config.share = platform::shareDirectory(platform::executablePath());
    config.languages = config.share / "lang";
    const std::filesystem::path plugins = entryExists(config.share / "plugins")
                                              ? config.share / "plugins"
                                              : config.share / "src/plugins";
    config.plugins = plugins;
    config.themes = config.share / "themes";
    const std::filesystem::path directory = config.file.parent_path();
    config.database = directory / "data/zentally.sqlite";

    std::string yaml;
    if (text) {
        yaml = *text;
    } else {
        std::error_code error;
        const auto status = std::filesystem::status(config.file, error);
        if (status.type() == std::filesystem::file_type::not_found) {
            config.missing = true;
            if (isDirectory(directory)) return config;
            throw std::runtime_error("Configuration directory must exist and be writable");
        }
        yaml = readFile(config.file);
    }

    try {
        // Lookups through const nodes never insert a missing key; they yield an invalid
        // node whose use throws.
        const YAML::Node root = YAML::Load(yaml);
        const YAML::Node app = root["app"];
        const YAML::Node database = root["database"];
        const YAML::Node paths = root["paths"];

        if (database["engine"].as<std::string>() != "sqlite")
            throw std::runtime_error("database.engine must be sqlite");
        config.database = resolve(directory, database["sqlite"]["path"]);

        const YAML::Node host = app["host"];
        if (host.IsDefined() && !host.IsSequence() && !host.IsMap())
            config.host = host.as<std::string>();
        if (!wellFormedUtf8(config.host)) throw std::runtime_error("app.host must be UTF-8 text");
        config.port = app["port"].as<int>();
        config.secureCookie = app["secure_cookie"].as<bool>(false);

        config.languages = resolve(directory, paths["languages"]);
        config.plugins = resolve(directory, paths["plugins"]);
        config.themes = resolve(directory, paths["themes"]);
    } catch (const YAML::Exception&) {
        throw std::runtime_error("Invalid configuration YAML or missing required keys");
    }

    if (config.port < 1 || config.port > 65535 || config.host.empty())
        throw std::runtime_error(
            "app.host and app.port must specify a listening address and port (1\u2013"
            "65535)");
    config.languages = movedWithTheProgram(config.languages, config.share / "lang", config.share);
    config.plugins = movedWithTheProgram(config.plugins, plugins, config.share);
    config.themes = movedWithTheProgram(config.themes, config.share / "themes", config.share);
    for (const auto* directoryPath : {&config.languages, &config.plugins, &config.themes}) {
        if (!isDirectory(*directoryPath))
            throw std::runtime_error("Missing directory: " + utf8(*directoryPath));
    }
    return config;
}

std::string Config::toYaml() const {
    YAML::Node root;
    root["app"]["host"] = host;
    root["app"]["port"] = port;
    root["app"]["secure_cookie"] = secureCookie;
    root["database"]["engine"] = "sqlite";
    const std::filesystem::path directory = file.parent_path();
    root["database"]["sqlite"]["path"] = written(database, directory);
    root["paths"]["languages"] = written(languages, directory);
    root["paths"]["plugins"] = written(plugins, directory);
    root["paths"]["themes"] = written(themes, directory);
    YAML::Emitter out;
    out << root;
    return std::string(out.c_str(), out.size()) + "\n";
}

void Config::save() const { writeConfig(file, toYaml(), !missing); }

void Config::saveYaml(const std::string& text) const { writeConfig(file, text, true); }

}  // namespace ztl
