#include "app/assets.h"

#include "app/accept_language.h"

#include <cctype>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/error.h"
#include "core/file.h"
#include "core/gzip.h"
#include "core/json.h"
#include "core/text.h"

namespace ztl::app {

namespace fs = std::filesystem;

StaticFile::StaticFile(std::string bytes)
    : body(std::move(bytes)),
      gzipped(std::make_shared<const std::string>(gzip(body, smallestCompression))) {}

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

    // The sheets are compressed once here; dark is an addition to the default theme.
    for (const auto& [name, file] : themes_) {
        std::string body = name == "dark" ? readFile(themes_.at("default")) + "\n" : "";
        sheets_.emplace(name, StaticFile(body + readFile(file)));
    }

    loadScripts(config.share);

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

const StaticFile* Assets::script(std::string_view relative) const {
    auto found = scripts_.find(relative);
    if (found == scripts_.end()) return nullptr;
    if (!found->second) throw std::runtime_error("The script was missing at start-up");
    return &*found->second;
}

namespace {

// A script's own name: letters, digits, "-", "_" and one final ".js", nothing that could
// climb out of the folder or need escaping in an address.
bool scriptName(const std::string& name) {
    if (!name.ends_with(".js") || name.size() == 3) return false;
    for (char c : std::string_view(name).substr(0, name.size() - 3))
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    return true;
}

}  // namespace

void Assets::loadScripts(const fs::path& share) {
    // The named scripts first: one that is missing is a broken installation, which its
    // requests say. A build without the front end still serves everything else.
    for (std::string_view path : scriptPaths) {
        std::string relative(path.substr(std::string_view("/assets/").size()));
        std::optional<StaticFile> file;
        try {
            file.emplace(readFile(share / relative));
        } catch (const std::exception&) {
        }
        scripts_.emplace(relative, std::move(file));
    }
    // Then whatever the build put beside them, one folder deep.
    const fs::path root = share / "js";
    std::error_code error;
    if (!fs::is_directory(root, error)) return;
    for (const fs::path& folder : {root, root / "chunks"}) {
        if (!fs::is_directory(folder, error)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (!scriptName(name) || !contained(root, entry.path())) continue;
            std::string relative = folder == root ? "js/" + name : "js/chunks/" + name;
            if (scripts_.count(relative)) continue;
            scripts_.emplace(relative, StaticFile(readFile(entry.path())));
        }
    }
    // What each named script imports before it runs, for the pages to ask for at once. Only
    // scripts found here are named; a list the build did not write leaves the pages without.
    const fs::path list = root / "preload.json";
    if (!contained(root, list)) return;
    Json::Value preload;
    try {
        preload = parseJson(readFile(list));
    } catch (const Error&) {
        throw std::runtime_error("Invalid script list " + utf8(list));
    }
    auto served = [this](const std::string& relative) {
        auto found = scripts_.find(relative);
        return found != scripts_.end() && found->second;
    };
    for (const std::string& name : preload.getMemberNames()) {
        const Json::Value& imports = preload[name];
        if (!imports.isArray() || !served("js/" + name)) continue;
        std::vector<std::string>& paths = preloads_["js/" + name];
        for (const Json::Value& imported : imports)
            if (imported.isString() && served("js/" + imported.asString()))
                paths.push_back("js/" + imported.asString());
    }
}

const std::vector<std::string>& Assets::preloads(const std::string& relative) const {
    static const std::vector<std::string> none;
    auto found = preloads_.find(relative);
    return found == preloads_.end() ? none : found->second;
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
