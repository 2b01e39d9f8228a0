// Inside the application layer: the data files the application serves and renders with,
// loaded once at start-up and never changed afterwards, so every request reads them without
// a copy. Changed data files take effect on the next start.
//
// Threads: const after construction; any thread may read it.
#pragma once

#include <json/value.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config.h"
#include "core/http.h"

namespace ztl::app {

using Texts = std::map<std::string, std::string>;

// True when `candidate` is a regular file (links followed) that lies strictly inside
// `base` once both are resolved, so a link out of the data directory is refused.
bool contained(const std::filesystem::path& base, const std::filesystem::path& candidate);

// Adds the scalars of `node` to `map` under dotted keys below `prefix`. Sequences and null
// values throw std::runtime_error("Locale must contain maps and scalar strings").
void flatten(const YAML::Node& node, const std::string& prefix,
             std::map<std::string, std::string>& map);

// One accepted plugin manifest: a named page with a menu entry, no code.
struct Plugin {
    std::string id;
    std::string name;
    std::string menuLabel;
    std::string text;
};

// A file served as it was at start-up (a script, a style sheet): its bytes, and the same
// bytes compressed once with gzip for the browsers that take that.
struct StaticFile {
    explicit StaticFile(std::string bytes);
    std::string body;
    std::shared_ptr<const std::string> gzipped;
};

// The page templates of share/templates.
struct Templates {
    std::string layout;
    std::string setup;
    std::string login;
    std::string settings;
    std::string about;
    std::string restore;
};

class Assets {
public:
    // Loads the locales, themes, templates, scripts and plugin manifests that `config`
    // names. Throws std::runtime_error (or a file system or YAML error) with a text fit for
    // the operator when a required one is missing or malformed; a faulty plugin manifest
    // only costs its plugin.
    explicit Assets(const Config& config);

    // Whether the locale `id` is loaded.
    bool hasLocale(const std::string& id) const { return texts_.count(id) > 0; }
    // The texts of the loaded locale `id`: en_US overlaid by the locale's own.
    const Texts& texts(const std::string& id) const { return texts_.at(id); }
    // Locale id to its display name, for every loaded locale.
    const std::map<std::string, std::string>& localeNames() const { return localeNames_; }

    // The one rule for the language of every answer, error pages included: the configured
    // language once installed (`settings` is the settings row), before setup (`settings`
    // null) the one the page asked for with "?lang", else the first loaded one of the
    // browser's Accept-Language; "en_US" when no such locale is loaded.
    std::string chooseLocale(const Json::Value& settings, const Request& request) const;

    // Theme name to its style sheet, checked at start-up; the router checks each again
    // when it serves it.
    const std::map<std::string, std::filesystem::path>& themes() const { return themes_; }
    const std::filesystem::path& themeRoot() const { return themeRoot_; }
    // The style sheet served for the theme `name` (one of themes()), as read at start-up:
    // "dark" comes after the whole of "default".
    const StaticFile& sheet(const std::string& name) const { return sheets_.at(name); }

    const Templates& templates() const { return templates_; }

    // The script of the path below "/assets/" ("js/app.js", "js/chunks/page-X.js") as
    // read at start-up; null for a path that names none. std::runtime_error for one of
    // scriptPaths that was missing then.
    const StaticFile* script(std::string_view relative) const;
    // The scripts that the script `relative` imports before it runs, as the build listed them
    // (js/preload.json), each as a path below "/assets/"; empty without a list.
    const std::vector<std::string>& preloads(const std::string& relative) const;

    // The accepted plugin manifests by id.
    const std::map<std::string, Plugin>& plugins() const { return plugins_; }

private:
    void discoverPlugins(const std::filesystem::path& root);
    void loadScripts(const std::filesystem::path& share);

    std::map<std::string, Texts> texts_;
    std::map<std::string, std::string> localeNames_;
    std::map<std::string, std::filesystem::path> themes_;
    std::filesystem::path themeRoot_;
    Templates templates_;
    std::map<std::string, StaticFile> sheets_;
    std::map<std::string, std::optional<StaticFile>, std::less<>> scripts_;
    std::map<std::string, std::vector<std::string>> preloads_;
    std::map<std::string, Plugin> plugins_;
};

// The scripts the pages name by their paths, which stay the same from one version to the
// next; the parts they load on demand beside them ("/assets/js/chunks/...") are named by the
// build and served as they are found at start-up.
inline constexpr std::string_view scriptPaths[] = {"/assets/js/menu.js", "/assets/js/app.js",
                                                   "/assets/js/workflows.js",
                                                   "/assets/js/import-file.js"};
inline constexpr std::string_view scriptFolder = "/assets/js/";

}  // namespace ztl::app
