// The operating system behind one small face: where the program lives, atomic file moves,
// the shutdown signal, the launcher's startup pipe, system error texts and the facts the
// about page shows. Only the implementation files of this directory call the system
// directly; everything else goes through here, so another system's implementation can
// slot in beside the Linux one (linux.cpp) without touching the rest; windows.cpp is the
// Windows one.
//
// This layer sits below core/ and uses nothing of the project. The functions keep no
// state and may be called from any thread; ShutdownSignal and StartupPipe each own their
// descriptor and are used by the thread that runs the server (wait() may block it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace ztl::platform {

// The last system error as an exception whose text is `message`, ": " and the system's
// description of the error, e.g. "Cannot save config.yaml: Permission denied".
std::system_error systemError(const std::string& message);

// The running program's file, absolute. Throws systemError("Cannot locate the executable").
std::filesystem::path executablePath();

// The read-only data directory for a program at `executable`: the first of
// <dir>/share/zentally and <dir>/../share/zentally (installed layout: bin/ beside share/)
// that holds "templates/layout.html", lexically normal; "/source" when neither does. On
// Windows only <dir>/share/zentally is looked at.
std::filesystem::path shareDirectory(const std::filesystem::path& executable);

// Moves the file `from` onto `to` in one step, both in the same directory. With `replace`
// an existing `to` is replaced; without it an existing `to` is left untouched and the
// result compares equal to std::errc::file_exists. Returns the system's error, empty on
// success; `from` still exists after any failure.
std::error_code moveFile(const std::filesystem::path& from, const std::filesystem::path& to,
                         bool replace) noexcept;

// Forces what is written to the file or folder at `path` to stable storage: a file's
// contents, or a folder's entries (a file created, renamed into or removed from it).
// Returns the system's error, empty on success.
std::error_code syncToDisk(const std::filesystem::path& path) noexcept;

// Creates the file `path`, empty and readable and writable by its owner only, whatever the
// process's file-creation mask says (on Windows with the folder's inherited access, which
// under the user's profile is the user's alone). The files that hold the ledger are made
// this way: they carry password hashes and every booking. An entry of that name already
// there is left as it is and the result compares equal to std::errc::file_exists; any
// other failure is the system's error; empty on success.
std::error_code createPrivateFile(const std::filesystem::path& path) noexcept;

// Creates the folder `path` (its parent must exist), which only its owner may list and
// enter whatever the mask says; results as for createPrivateFile.
std::error_code createPrivateFolder(const std::filesystem::path& path) noexcept;

// "Linux " + the kernel release, or "Linux" when it cannot be read; on Windows "Windows
// build " + the build number from the registry, or "Windows".
std::string operatingSystem();

// "x86_64", "arm64" or "x86" for the machines these name; any other machine's own name
// ("unknown" when the system does not say).
std::string architecture();

// What ends a running server: Ctrl+C or a termination request in console mode, the
// launcher's event in launcher mode. Move-only; owns what it waits on.
class ShutdownSignal {
public:
    // SIGINT and SIGTERM stop the server (on Windows Ctrl+C and Ctrl+Break, through a
    // console control handler). One console signal per process at a time; its
    // destruction restores the default handling. Throws systemError("Cannot create
    // shutdown event") or systemError("Cannot configure console shutdown").
    static ShutdownSignal console();

    // The launcher's inherited shutdown handle (on Linux the read end of a pipe: a byte
    // written, or the launcher's end closed, stops the server; on Windows a manual-reset
    // event, set to stop the server). 0 or a handle that is not
    // open throws systemError("Cannot create shutdown event").
    static ShutdownSignal inherited(std::uint64_t handle);

    ShutdownSignal(ShutdownSignal&&) noexcept;
    ShutdownSignal& operator=(ShutdownSignal&&) noexcept;
    ~ShutdownSignal();

    // Blocks without time limit until the signal has arrived (at once if it already has).
    void wait() const;

private:
    struct State;
    explicit ShutdownSignal(std::unique_ptr<State> state);
    std::unique_ptr<State> state;
};

// The write end of the launcher's startup pipe, inherited by the server; 0 means none.
// Closed on destruction.
class StartupPipe {
public:
    explicit StartupPipe(std::uint64_t handle) noexcept;
    StartupPipe(const StartupPipe&) = delete;
    StartupPipe& operator=(const StartupPipe&) = delete;
    ~StartupPipe();

    bool present() const noexcept { return handle != 0; }

    // Writes `message` in one write and ignores the outcome; a reader that has gone away
    // never ends the process.
    void write(std::string_view message) noexcept;

private:
    std::uint64_t handle;
};

// An exclusive lock on a file that tells other processes its holder is alive: the system
// releases it when the holder ends in any way, a kill included. Move-only; destruction
// releases the lock and leaves the file where it is (on Windows it can only be removed
// once released).
class LiveLock {
public:
    // Creates the file `path`, which must not exist yet, already locked: no other process
    // ever finds it under that name without its lock while the holder lives. Readable and
    // writable by the owner only. Throws systemError(message) on failure.
    static LiveLock create(const std::filesystem::path& path, const std::string& message);

    // The lock of the existing file `path` when no living process holds it; nothing when
    // one does or the file cannot be opened.
    static std::optional<LiveLock> take(const std::filesystem::path& path) noexcept;

    LiveLock(LiveLock&& other) noexcept;
    LiveLock& operator=(LiveLock&& other) noexcept;
    ~LiveLock();

private:
    explicit LiveLock(std::intptr_t handle) noexcept : handle(handle) {}
    std::intptr_t handle;  // the descriptor or handle; -1 when moved from
};

// A short text that a living process leaves in a file for the other processes of its user
// (a running server's address, say): found while its writer lives, and never taken for
// current once the writer has ended in any way, a kill included (a file left behind is
// not read). Move-only; destruction removes the file. On Linux an exclusive flock marks the
// writer alive; on Windows the writer's handle, which shares no writing and deletes the
// file when it closes.
class LiveNote {
public:
    // Writes `text` into the file `path`, readable and writable by the owner only (a file
    // left behind by an ended writer is taken over), and holds it. Nothing when a living
    // process holds the file, or it cannot be made or written: a note is a help to others,
    // never something its writer needs.
    static std::optional<LiveNote> write(const std::filesystem::path& path, std::string_view text);

    // The text of the note at `path` while its writer lives, at most 4,096 bytes; nothing
    // when there is no such file or nobody holds it. On Linux also nothing for a file that is
    // not a plain file of this user, or that others may write.
    static std::optional<std::string> read(const std::filesystem::path& path);

    LiveNote(LiveNote&& other) noexcept;
    LiveNote& operator=(LiveNote&&) = delete;
    ~LiveNote();

private:
    LiveNote(std::filesystem::path path, std::intptr_t handle) noexcept
        : path(std::move(path)), handle(handle) {}
    std::filesystem::path path;
    std::intptr_t handle;  // the descriptor or handle; -1 when moved from
};

}  // namespace ztl::platform

namespace ztl::win {

// The server's launcher option, followed by the shutdown handle and the startup pipe
// handle in decimal. The tray builds its command line from the same constant.
inline constexpr char helperHandles[] = "--windows-helper-handles";

}  // namespace ztl::win
