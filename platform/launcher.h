// The operating system as the tray program needs it: where the user's configuration lives,
// the one-instance-per-user lock, and the server child with its two handshake handles. And
// the startup answer that passes between the two: written by the server (StartupReport),
// read by the launcher (parseStartupAnswer).
//
// The server child is bound to the launcher's life: it cannot outlive the process that
// started it, even one that is killed. The child inherits exactly two descriptors besides
// the standard ones, the shutdown handle and the startup pipe's write end; every other
// descriptor is closed when it starts.
//
// Nothing here is thread-safe: the tray uses it from its one window thread. Every object
// owns what it holds and releases it on destruction.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace ztl::platform {

// The server's one startup answer: "R" + host:port or "E" + error text, ending in "\n".
struct StartupAnswer {
    // The launcher's buffer for the reason of a failed start.
    static constexpr std::size_t reasonLimit = 2048;

    bool ready;        // "R"
    std::string text;  // between the kind and the final line end

    // The answer's bytes: a failure's text cut to its first reasonLimit bytes.
    std::string line() const;
};

// At least three bytes ending in a line feed, of kind "R" or "E"; anything else throws
// std::runtime_error("Invalid server startup response").
StartupAnswer parseStartupAnswer(std::string_view data);

// The server's report of how its start went: the "listening on" line and the launcher's one
// answer through the startup pipe, or the failure line. The launcher reads exactly one
// answer, so once "R" is out nothing more goes into the pipe: a failure after it is the end
// of a running server, not a failed start.
//
// Used by the thread that runs the server; keeps only whether the answer went out.
class StartupReport {
public:
    explicit StartupReport(StartupPipe& pipe) : pipe(pipe) {}

    // "Zentally listening on " + address on `output` (flushed), then "R" + address to the pipe.
    void ready(std::ostream& output, const std::string& address);

    // The failure `text` that ends the run. Before ready(): "E" + its first 2,048 bytes to the
    // pipe and "Zentally startup failed: " + text on `errors`. After ready(): nothing to the
    // pipe and "Zentally stopped after an error: " + text on `errors`.
    void failed(std::ostream& errors, const std::string& text);

private:
    StartupPipe& pipe;
    bool answered = false;
};

// A running server's note beside its configuration file, "config.yaml.running" for
// "config.yaml": where it listens, for a tray that finds the ledger already running for its
// configuration (started by a service, say) and opens that one rather than start a second
// server that cannot listen. The note is a LiveNote, so only a living server is ever found,
// and it names the configuration file it was written for: a program that merely answers on
// the same port is never taken for it. Text: "host:port\n" + the file's path in UTF-8 + "\n".
std::filesystem::path runningNotePath(const std::filesystem::path& configFile);

// Written by the server once it listens on `address` ("host:port") for `configFile`;
// nothing when it cannot be (the server runs on without it).
std::optional<LiveNote> announceServer(const std::filesystem::path& configFile,
                                       const std::string& address);

// The "host:port" of a living server that was started for `configFile`, or nothing.
std::optional<std::string> runningServer(const std::filesystem::path& configFile);

// The folder of the tray's config.yaml: $XDG_CONFIG_HOME/zentally, else ~/.config/zentally
// (a relative $XDG_CONFIG_HOME counts as unset); on Windows Local AppData\Zentally.
// Created with its parents when missing. Throws systemError("Cannot locate the
// configuration directory"), on Windows systemError("Cannot locate Local AppData").
std::filesystem::path userConfigDirectory();

// Held by the one tray program of a user: an exclusive lock on a file in $XDG_RUNTIME_DIR
// (else in `fallbackDirectory`); on Windows the named mutex "Zentally.WinHelper". Released
// when the object goes, or when the process ends in any way.
class InstanceLock {
public:
    // The lock, or nothing when another process holds it. Throws
    // systemError("Cannot create the Zentally helper mutex") when the lock file cannot
    // be opened or locked for another reason.
    static std::optional<InstanceLock> acquire(const std::filesystem::path& fallbackDirectory);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&&) = delete;
    ~InstanceLock();

private:
#ifdef _WIN32
    explicit InstanceLock(void* mutex) : mutex(mutex) {}
    void* mutex;
#else
    explicit InstanceLock(int descriptor) : descriptor(descriptor) {}
    int descriptor;
#endif
};

// A running server started in launcher mode: `program -c FILE --windows-helper-handles
// EVENT PIPE` in the folder of FILE, in a process group of its own (on Windows in a job
// that kills it when the job's last handle closes). Destroying it is the launcher letting
// go: a server that still runs is killed and reaped.
class ServerChild {
public:
    // Starts the server. Throws systemError with "Cannot create the server shutdown event",
    // "Cannot create the server startup pipe", "Cannot launch zentally" (also when the
    // program cannot be run) or "Cannot supervise zentally" (the child could not be bound
    // to the launcher's life); on Windows with the texts of the Windows calls, which name
    // "zentally.exe".
    static std::unique_ptr<ServerChild> launch(const std::filesystem::path& program,
                                               const std::filesystem::path& configFile);

    ServerChild(const ServerChild&) = delete;
    ServerChild& operator=(const ServerChild&) = delete;
    ~ServerChild();

    // The startup answer's bytes when some have arrived: one read of at most 4,096 bytes.
    // Nothing when no byte is waiting, also once the server has closed its end. Never
    // blocks. Throws systemError("Cannot read the server startup response").
    std::optional<std::string> readStartupAnswer();

    // Closes the launcher's end of the startup pipe; later reads give nothing.
    void closeStartupPipe() noexcept;
#ifdef _WIN32
    bool startupPipeOpen() const { return startup != nullptr; }
#else
    bool startupPipeOpen() const { return startup >= 0; }
#endif

    // Asks the server for an orderly stop (closes the launcher's end of the shutdown
    // handle, which the server watches; on Windows signals the shutdown event).
    void requestStop() noexcept;

    // True once the server has ended. Never blocks.
    bool ended();

    // Waits at most `limit` for the server to end; true when it has.
    bool waitForEnd(std::chrono::milliseconds limit);

    // Kills the server's process group at once (no orderly stop); on Windows closes the
    // job, which ends every process in it.
    void kill() noexcept;

#ifdef _WIN32
    unsigned long pid() const;

private:
    ServerChild(void* job, void* process, void* shutdown, void* startup)
        : job(job), process(process), shutdown(shutdown), startup(startup) {}

    void* job;  // the kill-on-close job; null once closed
    void* process;
    void* shutdown;  // the manual-reset event the server waits on
    void* startup;   // read end of the startup pipe; null once closed
#else
    pid_t pid() const { return process; }

private:
    ServerChild(pid_t process, int shutdown, int startup)
        : process(process), shutdown(shutdown), startup(startup) {}

    pid_t process;
    int shutdown;  // write end of the shutdown pipe; -1 once the stop was requested
    int startup;   // read end of the startup pipe; -1 once closed
    bool reaped = false;
#endif
};

}  // namespace ztl::platform
