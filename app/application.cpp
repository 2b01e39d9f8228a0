// Start-up of the application: the database, the locales, themes, templates and plugin
// manifests. Every asset is loaded once here; changed data files take effect on the next
// start.
#include "app/application.h"

#include <yaml-cpp/yaml.h>

#include <iostream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "app/assets.h"
#include "app/context.h"
#include "core/file.h"
#include "core/password.h"
#include "core/text.h"
#include "storage/storage.h"

namespace ztl {

namespace fs = std::filesystem;

namespace app {

// Both paths are resolved before they are compared, so the answer rests on where a file really is.
// With base /d/lang, /d/lang/a.yaml gives rel "a.yaml" and passes, while a link to /d/x gives
// "../x" and fails.
bool contained(const fs::path& base, const fs::path& candidate) {
    // The error_code overloads turn a missing or unreadable path into false instead of an
    // exception.
    std::error_code error;
    if (!fs::is_regular_file(candidate, error)) return false;
    fs::path target = fs::canonical(candidate, error);
    if (error) return false;
    fs::path root = fs::canonical(base, error);
    if (error) return false;
    fs::path rel = target.lexically_relative(root);
    // Whole path components are compared, not text prefixes: /d/lang2/a gives "../lang2/a" and
    // fails, while a file named "..a" inside the base passes.
    return !rel.empty() && !rel.is_absolute() && *rel.begin() != "..";
}

// Recurses once per mapping level and joins the keys with dots: {errors: {deep: {x: 1}}} ends as
// "errors.deep.x" = "1". An empty prefix marks the root, so top-level keys get no leading dot.
void flatten(const YAML::Node& node, const std::string& prefix,
             std::map<std::string, std::string>& map) {
    if (node.IsScalar()) {
        // Assignment lets a later entry win when two spellings give the same dotted key.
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

}  // namespace app

Application::Application(Config configuration) : config(std::move(configuration)) {
    setupToken = token();
    loginWindowStart = Clock::now();
    loginFailures = 0;

    repository = openDatabase(config.database);
    prepareDatabase(*repository, config.share / "db/zentally.sql");

    for (const auto& entry : fs::directory_iterator(config.languages)) {
        const fs::path& file = entry.path();
        std::string id = file.stem().string();
        // The name is checked before the file is read, so broken YAML under another name cannot
        // stop the start. The extension comparison is case-sensitive.
        if (file.extension().string() != ".yaml" || !identifier(id)) continue;
        if (!app::contained(config.languages, file)) continue;
        std::map<std::string, std::string> texts;
        app::flatten(YAML::Load(readFile(file)), "", texts);
        // Looking up a missing key inserts an empty string, so absent metadata fails here just
        // like wrong metadata.
        if (texts["meta.locale"] != id || texts["meta.name"].empty())
            throw std::runtime_error("Invalid locale metadata for " + id);
        // The name is copied before the next line moves the whole map away.
        localeNames[id] = texts["meta.name"];
        locales[id] = std::move(texts);
    }
    // English is the base that every other locale overlays and the fallback of the language
    // choice.
    if (!locales.count("en_US")) throw std::runtime_error("Required en_US locale is missing");

    for (const auto& entry : fs::directory_iterator(config.themes)) {
        std::string name = entry.path().filename().string();
        fs::path candidate = entry.path() / "style.css";
        // Only the path is kept here; a folder without a usable style sheet is passed over
        // silently.
        if (identifier(name) && app::contained(config.themes, candidate))
            themeFiles[name] = candidate;
    }
    if (!themeFiles.count("default")) throw std::runtime_error("Required default theme is missing");

    layoutTemplate = readFile(config.share / "templates/layout.html");
    setupTemplate = readFile(config.share / "templates/setup.html");
    loginTemplate = readFile(config.share / "templates/login.html");
    settingsTemplate = readFile(config.share / "templates/settings.html");
    aboutTemplate = readFile(config.share / "templates/about.html");
    restoreTemplate = readFile(config.share / "templates/restore.html");

    // Has to run before the registration below, which reads the manifests it collects.
    discoverPlugins();

    // A fresh database gets its plugin rows when setup completes.
    if (initialized(*repository)) {
        Transaction transaction(*repository);
        registerPlugins(*repository);
        transaction.commit();
    }
}

Application::~Application() = default;

Repository& Application::database() { return *repository; }

void Application::discoverPlugins() {
    for (const auto& entry : fs::directory_iterator(config.plugins)) {
        fs::path manifest = entry.path() / "plugin.yaml";
        // Loose files and folders without a manifest leave here, with no message.
        if (!app::contained(config.plugins, manifest)) continue;
        // A faulty manifest costs its plugin, never the server.
        try {
            YAML::Node node = YAML::Load(readFile(manifest));
            // A missing or non-scalar field makes as() throw, which the catch below treats like
            // any other faulty manifest.
            Plugin plugin{node["id"].as<std::string>(), node["name"].as<std::string>(),
                          node["menu_label"].as<std::string>(), node["text"].as<std::string>()};
            if (!identifier(plugin.id) || plugin.name.empty() || plugin.menuLabel.empty() ||
                plugin.text.empty())
                throw std::runtime_error("Invalid plugin manifest");
            if (node["api_version"].as<long long>() != 1)
                throw std::runtime_error("Invalid plugin manifest");
            // The mere presence of the key refuses the plugin, even when its value is null.
            if (node["entrypoint"]) throw std::runtime_error("Invalid plugin manifest");
            // A second manifest with an id already taken is dropped without a message, because
            // emplace keeps the first.
            manifests.emplace(plugin.id, plugin);
        } catch (const std::exception&) {
            std::cerr << "Ignoring an invalid or incompatible plugin manifest" << std::endl;
        }
    }
}

// The path column holds the plugin id and decides whether a row exists. Known plugins keep their
// row and enabled flag on every start; new ones begin disabled.
void Application::registerPlugins(Repository& target) {
    for (const auto& [id, plugin] : manifests)
        target.execute(
            "INSERT INTO ztl_plugins(name,path,enabled) SELECT ?,?,0 WHERE NOT EXISTS(SELECT 1 "
            "FROM ztl_plugins WHERE path=?)",
            {plugin.name, id, id});
}

Response Application::dispatch(const Request& request) {
    // The context refers to the request and to this object, so it must not outlive this call.
    Context context(*this, request);
    return context.route();
}

}  // namespace ztl
