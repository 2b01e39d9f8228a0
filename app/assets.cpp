#include "app/assets.h"

#include "app/accept_language.h"

#include <iostream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/file.h"
#include "core/text.h"

namespace ztl::app {

namespace fs = std::filesystem;

bool contained(const fs::path& base, const fs::path& candidate) {
    std::error_code error;
    if (!fs::is_regular_file(candidate, error)) return false;
    fs::path target = fs::canonical(candidate, error);
    if (error) return false;
    fs::path root = fs::canonical(base, error);
    if (error) return false;
    fs::path rel = target.lexically_relative(root);
    return !rel.empty() && !rel.is_absolute() && *rel.begin() != "..";
}

void flatten(const YAML::Node& node, const std::string& prefix,
             std::map<std::string, std::string>& map) {
    if (node.IsScalar()) {
        map[prefix] = node.Scalar();
        return;
    }
    if (!node.IsMap()) throw std::runtime_error("Locale must contain maps and scalar strings");
    for (const auto& member : node) {
        // A null key reads as "null"; a sequence or mapping key is a conversion error.
        std::string key = member.first.as<std::string>();
        flatten(member.second, prefix.empty() ? key : prefix + "." + key, map);
    }
}

Assets::Assets(const Config& config) : themeRoot_(config.themes) {
    std::map<std::string, Texts> own;
    for (const auto& entry : fs::directory_iterator(config.languages)) {
        const fs::path& file = entry.path();
        std::string id = file.stem().string();
        if (file.extension().string() != ".yaml" || !identifier(id)) continue;
        if (!contained(config.languages, file)) continue;
        Texts texts;
        flatten(YAML::Load(readFile(file)), "", texts);
        if (texts["meta.locale"] != id || texts["meta.name"].empty())
            throw std::runtime_error("Invalid locale metadata for " + id);
        localeNames_[id] = texts["meta.name"];
        own[id] = std::move(texts);
    }
    if (!own.count("en_US")) throw std::runtime_error("Required en_US locale is missing");
    // A key a locale lacks reads as English, so every locale is merged once here.
    for (const auto& [id, texts] : own) {
        Texts merged = own.at("en_US");
        for (const auto& [key, text] : texts) merged[key] = text;
        texts_[id] = std::move(merged);
    }

    for (const auto& entry : fs::directory_iterator(config.themes)) {
        std::string name = entry.path().filename().string();
        fs::path candidate = entry.path() / "style.css";
        if (identifier(name) && contained(config.themes, candidate)) themes_[name] = candidate;
    }
    if (!themes_.count("default")) throw std::runtime_error("Required default theme is missing");

    templates_.layout = readFile(config.share / "templates/layout.html");
    templates_.setup = readFile(config.share / "templates/setup.html");
    templates_.login = readFile(config.share / "templates/login.html");
    templates_.settings = readFile(config.share / "templates/settings.html");
    templates_.about = readFile(config.share / "templates/about.html");
    templates_.restore = readFile(config.share / "templates/restore.html");

    // A build without the front end still serves everything else.
    for (std::string_view path : scriptPaths) {
        std::string relative(path.substr(std::string_view("/assets/").size()));
        std::optional<std::string> body;
        try {
            body = readFile(config.share / relative);
        } catch (const std::exception&) {
        }
        scripts_.emplace(relative, std::move(body));
    }

    discoverPlugins(config.plugins);
}

std::string Assets::chooseLocale(const Json::Value& settings, const Request& request) const {
    std::string lang;
    if (settings.isObject()) {
        lang = settings["lang"].asString();
    } else if (auto chosen = request.query.find("lang"); chosen != request.query.end()) {
        lang = chosen->second;
    }
    // Before setup nobody has chosen yet unless the page asked: the browser's own languages
    // then say which one the person setting up reads.
    if (!settings.isObject() && !hasLocale(lang))
        lang = preferredLocale(request.acceptLanguage, localeNames_);
    return hasLocale(lang) ? lang : "en_US";
}

const std::string& Assets::script(std::string_view relative) const {
    auto found = scripts_.find(relative);
    if (found == scripts_.end() || !found->second)
        throw std::runtime_error("The script was missing at start-up");
    return *found->second;
}

void Assets::discoverPlugins(const fs::path& root) {
    for (const auto& entry : fs::directory_iterator(root)) {
        fs::path manifest = entry.path() / "plugin.yaml";
        if (!contained(root, manifest)) continue;
        // A faulty manifest costs its plugin, never the server.
        try {
            YAML::Node node = YAML::Load(readFile(manifest));
            Plugin plugin{node["id"].as<std::string>(), node["name"].as<std::string>(),
                          node["menu_label"].as<std::string>(), node["text"].as<std::string>()};
            if (!identifier(plugin.id) || plugin.name.empty() || plugin.menuLabel.empty() ||
                plugin.text.empty())
                throw std::runtime_error("Invalid plugin manifest");
            if (node["api_version"].as<long long>() != 1)
                throw std::runtime_error("Invalid plugin manifest");
            if (node["entrypoint"]) throw std::runtime_error("Invalid plugin manifest");
            plugins_.emplace(plugin.id, plugin);
        } catch (const std::exception&) {
            std::cerr << "Ignoring an invalid or incompatible plugin manifest" << std::endl;
        }
    }
}

}  // namespace ztl::app
