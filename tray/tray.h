// The tray program's rules that need no window system: the browser's address from the
// server's startup answer (platform/launcher.h), supervising the server child, and saving the
// configuration editor's text. Each platform's window layer (tray/gtk/ here) is a thin shell over
// them, and the tests drive them without a display.
//
// Threads: none of this is thread-safe. The tray uses it from its one window thread; only
// ServerProcess::stop blocks that thread (at most the orderly-stop and kill waits).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/version.h"
#include "platform/launcher.h"

namespace ztl {

// The About box's text.
inline const std::string aboutText =
    std::string("Zentally ") + programVersion + "\n\nManage your finances privately";

// The browser's address for a ready server's "host:port": "http://host:port/", with the
// wildcard 0.0.0.0 and "localhost" both reached at 127.0.0.1. Only plain host names and
// IPv4 addresses qualify; anything else throws
// std::runtime_error("The listening address cannot be opened in a browser").
std::string browserUrl(std::string_view listening);

// How long the supervisor waits; shorter only in tests.
struct SupervisionLimits {
    std::chrono::milliseconds startup{20000};  // for the startup answer
    std::chrono::milliseconds orderly{5000};   // for the end after the stop request
    std::chrono::milliseconds killed{1000};    // for the end after the kill
};

// The supervised server: idle (no child), starting (child running, answer awaited) or
// ready (`url` known). Failures are exceptions with a text for the user; a failure answer,
// a timeout and an unexpected exit each leave the supervisor idle.
class ServerProcess {
public:
    // Opens an address in the default browser or throws.
    using OpenBrowser = std::function<void(const std::string& url)>;
    // Tells the user something that is not a failure.
    using Notify = std::function<void(const std::string& text)>;

    // `program` is the server to run (zentally beside the tray).
    ServerProcess(std::filesystem::path program, OpenBrowser openBrowser, Notify notify,
                  SupervisionLimits limits = {});

    // Launches a new server for `configFile`, releasing what an earlier one left.
    void start(const std::filesystem::path& configFile);

    // Called every 100 ms: reads the startup answer once it has arrived, notices the
    // startup deadline and an unexpected end. Never blocks, except for the stop on
    // timeout.
    void poll();

    // Releases everything; a server that still runs is killed.
    void clear();

    // Asks a running server to stop, waits for its end, kills it when it does not come,
    // then releases everything as clear() does.
    void stop();

    // A child exists and has not ended.
    bool running();
    // A child exists, ended or not.
    bool exists() const { return process != nullptr; }

    // The menu's Open: starts the server unless one runs, then opens the browser now when
    // the server is ready, else as soon as its ready answer arrives. A server started for
    // the same configuration elsewhere (by a service, say; platform::runningServer) is
    // opened instead, and the user told so: a second one could not listen.
    void open(const std::filesystem::path& configFile);

    // The menu's Start/Stop: stops the tray's server when it runs, else starts one, unless
    // a server for the same configuration runs elsewhere: that one the tray neither
    // starts again nor can stop, and it tells the user so.
    void toggle(const std::filesystem::path& configFile);

    bool openWhenReady = false;
    std::string url;  // empty until a usable ready answer has been read

private:
    // The browser's address of a server started elsewhere for `configFile`, or nothing.
    static std::optional<std::string> elsewhere(const std::filesystem::path& configFile);

    std::filesystem::path program;
    OpenBrowser openBrowser;
    Notify notify;
    SupervisionLimits limits;
    std::unique_ptr<platform::ServerChild> process;
    std::chrono::steady_clock::time_point deadline;
};

// The configuration editor's rules: what it shows, and when and how it writes. It guards
// against a file changed by someone else while the editor was open.
class ConfigEditor {
public:
    explicit ConfigEditor(std::filesystem::path configFile) : configFile(std::move(configFile)) {}

    const std::filesystem::path& file() const { return configFile; }

    // The file existed when load() looked, or save() has written it.
    bool fileKnown() const { return hasFileText; }

    // The text to edit: the file's content, or the defaults' YAML when there is no file
    // (its folder must exist). Remembers what it saw for later saves.
    std::string load();

    // Validates `text` as a configuration and writes it atomically. Nothing is written
    // when the text is what load() gave and the file exists (false). Throws the
    // configuration's own error for an invalid text, and
    // "config.yaml changed while the editor was open. Close and reopen Configuration to
    // reload it." when the file changed, appeared or vanished since load(); nothing is
    // written then either.
    bool save(const std::string& text);

private:
    std::filesystem::path configFile;
    std::string fileText;      // the file's content as last read or written
    bool hasFileText = false;  // fileText is valid: the file existed, or was written
    std::string editorText;    // the text as last loaded or saved
};

}  // namespace ztl
