// ztl::Config: the configuration file shared by the server and the tray, and its
// in-memory record.
//
// `load` reads and validates the YAML file (or a text handed in by the tray's editor) and
// resolves every path against the folder of the configuration file. A missing file in an
// existing folder is not an error: the record then holds defaults and says `missing`, and
// first-run setup writes the file later through `save`. A program's data folder that the
// file names (".../share/zentally/lang") and that is gone is looked for beside the running
// program instead, so that a portable installation can move: the file may live elsewhere
// (the tray's in the user's own folder). Writing always goes through a
// temporary file beside the target that is synced to disk, renamed into place and its
// folder synced, so a half-written, empty or lost config.yaml never exists, not even
// after a power cut.
//
// The record is a plain copyable value; loading and writing keep no state, and distinct
// records may be used from distinct threads.
#pragma once

#include <filesystem>
#include <string>

namespace ztl {

struct Config {
    std::filesystem::path file;       // the configuration file, absolute and normal
    std::filesystem::path database;   // database.sqlite.path
    std::filesystem::path languages;  // paths.languages
    std::filesystem::path plugins;    // paths.plugins
    std::filesystem::path themes;     // paths.themes
    std::filesystem::path share;      // read-only application data; never read from the file
    std::string host = "127.0.0.1";   // app.host
    int port = 8080;                  // app.port
    bool secureCookie = false;        // app.secure_cookie
    bool missing = false;             // no file was found; the record holds defaults only

    // Builds the record for the configuration file `file` (relative or absolute). With a
    // null `text` the file is read, and a missing file in an existing folder gives the
    // defaults with `missing` true. With a `text`, that YAML is validated in place of the
    // file's content and the file need not exist. Throws std::runtime_error (or
    // std::system_error, std::filesystem::filesystem_error) with a text fit for the user;
    // never returns a partly valid record.
    static Config load(const std::filesystem::path& file, const std::string* text);

    // The record as YAML: app, database and paths; ends with a line end. A path inside the
    // folder of `file` is written relative to it (load reads it back so), any other absolute.
    std::string toYaml() const;

    // Writes toYaml() to `file`. A record loaded without a file only creates the file and
    // never replaces one that has appeared since; otherwise the file is replaced.
    void save() const;

    // Writes `text` unchanged to `file`, replacing it.
    void saveYaml(const std::string& text) const;
};

}  // namespace ztl
