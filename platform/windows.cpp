// The Windows implementation of the platform layer.
#include <windows.h>

#include <cstdint>

#include "platform/platform.h"

namespace ztl::platform {
namespace {

// The console's shutdown event, for the console control handler. Set before the handler
// is installed and cleared after it is removed.
HANDLE volatile consoleStop = nullptr;

// The system calls this on a thread of its own, so it only sets the event that wait() blocks on. A
// TRUE result marks the key press as handled; FALSE passes it to the next handler, by default the
// one that ends the process.
BOOL WINAPI stopFromConsole(DWORD controlType) {
    // Ctrl+C and Ctrl+Break stop the server; closing the console, log-off and shutdown
    // are left to the system's default handling.
    if (controlType != CTRL_C_EVENT && controlType != CTRL_BREAK_EVENT) return FALSE;
    return SetEvent(consoleStop);
}

std::system_error systemErrorWith(DWORD code, const std::string& message) {
    return std::system_error(static_cast<int>(code), std::system_category(), message);
}

std::error_code lastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }

constexpr std::size_t noteLimit = 4096;

// A handle value from the launcher, printed as an unsigned decimal number.
HANDLE handleOf(std::uint64_t value) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

// The error_code overload turns an unreadable path into "not here" instead of an exception.
bool hasLayout(const std::filesystem::path& candidate) {
    std::error_code error;
    return std::filesystem::exists(candidate / "templates/layout.html", error);
}

}  // namespace

struct ShutdownSignal::State {
    HANDLE event = nullptr;
    bool console = false;

    // The handler is removed before the event is closed, so a later Ctrl+C cannot reach a closed
    // handle. An inherited event skips the console part and is only closed.
    ~State() {
        if (console) {
            SetConsoleCtrlHandler(stopFromConsole, FALSE);
            consoleStop = nullptr;
        }
        if (event) CloseHandle(event);
    }
};

std::system_error systemError(const std::string& message) {
    return systemErrorWith(GetLastError(), message);
}

std::filesystem::path executablePath() {
    std::wstring buffer(32768, L'\0');
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) throw systemError("Cannot locate the executable");
    // On success the length leaves out the terminator and is below the buffer size; a length equal
    // to the size, 32768, means the path was cut off.
    if (length >= buffer.size())
        throw systemErrorWith(ERROR_INSUFFICIENT_BUFFER, "Cannot locate the executable");
    buffer.resize(length);
    return std::filesystem::path(buffer);
}

std::filesystem::path shareDirectory(const std::filesystem::path& executable) {
    const std::filesystem::path candidate =
        (executable.parent_path() / "share/zentally").lexically_normal();
    if (hasLayout(candidate)) return candidate;
    return "/source";
}

std::error_code moveFile(const std::filesystem::path& from, const std::filesystem::path& to,
                         bool replace) noexcept {
    // No flag permits copying, so a move to another volume fails instead of becoming a copy and
    // delete that could stop halfway.
    if (MoveFileExW(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) return {};
    const DWORD code = GetLastError();
    // Both codes mean that `to` exists; callers test for the portable condition.
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        return std::make_error_code(std::errc::file_exists);
    return {static_cast<int>(code), std::system_category()};
}

std::error_code syncToDisk(const std::filesystem::path& path) noexcept {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastError();
    // A folder's entries cannot be flushed on their own: the file system journals them
    // with the rename, which is what the callers need.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
    // FlushFileBuffers needs a handle with write access, although nothing is written. The share
    // flags let the open succeed beside other handles that read, write or delete the file.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastError();
    std::error_code result;
    // The error is taken before CloseHandle, which could overwrite it.
    if (!FlushFileBuffers(file)) result = lastError();
    CloseHandle(file);
    return result;
}

std::error_code createPrivateFile(const std::filesystem::path& path) noexcept {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
            return std::make_error_code(std::errc::file_exists);
        return {static_cast<int>(code), std::system_category()};
    }
    CloseHandle(file);
    return {};
}

std::error_code createPrivateFolder(const std::filesystem::path& path) noexcept {
    if (CreateDirectoryW(path.c_str(), nullptr)) return {};
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        return std::make_error_code(std::errc::file_exists);
    return {static_cast<int>(code), std::system_category()};
}

std::string operatingSystem() {
    char build[32] = {};
    DWORD size = sizeof build;
    // The size goes in as the buffer's capacity in bytes. A missing value, one that is not a
    // string or one longer than the buffer gives the plain "Windows".
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                     "CurrentBuildNumber", RRF_RT_REG_SZ, nullptr, build, &size) != ERROR_SUCCESS)
        return "Windows";
    build[sizeof build - 1] = '\0';
    return std::string("Windows build ") + build;
}

std::string architecture() {
    SYSTEM_INFO info{};
    // The native variant reports the machine rather than the emulated view, so a 32-bit build on
    // 64-bit x86 Windows still yields "x86_64".
    GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_ARM64:
            return "arm64";
        case PROCESSOR_ARCHITECTURE_AMD64:
            return "x86_64";
        default:
            return "x86";
    }
}

ShutdownSignal::ShutdownSignal(std::unique_ptr<State> state) : state(std::move(state)) {}
// The move operations and the destructor are defined here because unique_ptr can delete State only
// where the type is complete; the header merely declares it.
ShutdownSignal::ShutdownSignal(ShutdownSignal&&) noexcept = default;
ShutdownSignal& ShutdownSignal::operator=(ShutdownSignal&&) noexcept = default;
ShutdownSignal::~ShutdownSignal() = default;

ShutdownSignal ShutdownSignal::console() {
    auto state = std::make_unique<State>();
    // TRUE makes the event manual-reset and FALSE starts it unset. Once set it stays set, so a
    // Ctrl+C that arrives before wait() is not lost.
    state->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!state->event) throw systemError("Cannot create shutdown event");
    consoleStop = state->event;
    // Marked before the handler is installed, so that if installing fails, the destructor clears
    // consoleStop as well as closing the event.
    state->console = true;
    if (!SetConsoleCtrlHandler(stopFromConsole, TRUE))
        throw systemError("Cannot configure console shutdown");
    return ShutdownSignal(std::move(state));
}

ShutdownSignal ShutdownSignal::inherited(std::uint64_t handle) {
    // Zero gets an explicit code because no system call has failed here that would have set the
    // last error.
    if (handle == 0) throw systemErrorWith(ERROR_INVALID_HANDLE, "Cannot create shutdown event");
    DWORD flags = 0;
    // The flags are not used; the call merely tells whether the handle is open in this process.
    // Ownership passes to State only afterwards, so a refused handle is not closed here.
    if (!GetHandleInformation(handleOf(handle), &flags))
        throw systemError("Cannot create shutdown event");
    auto state = std::make_unique<State>();
    state->event = handleOf(handle);
    return ShutdownSignal(std::move(state));
}

void ShutdownSignal::wait() const {
    // With no time limit, the wait returns when the event is set or when the wait itself fails;
    // only the failure throws.
    if (WaitForSingleObject(state->event, INFINITE) == WAIT_FAILED)
        throw systemError("Cannot wait for the shutdown event");
}

StartupPipe::StartupPipe(std::uint64_t handle) noexcept : handle(handle) {}

StartupPipe::~StartupPipe() {
    // Closing the write end is also what lets the launcher's read reach the end of the pipe,
    // provided no other copy of the handle is open.
    if (handle != 0) CloseHandle(handleOf(handle));
}

void StartupPipe::write(std::string_view message) noexcept {
    if (handle == 0) return;
    DWORD written = 0;
    // A launcher that has gone away makes the write fail, which is ignored.
    WriteFile(handleOf(handle), message.data(), static_cast<DWORD>(message.size()), &written,
              nullptr);
}

// A file opened without sharing is the lock: no other process can open it while the handle
// is open, and the system closes the handle when the holder ends.
LiveLock LiveLock::create(const std::filesystem::path& path, const std::string& message) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw systemError(message);
    return LiveLock(reinterpret_cast<std::intptr_t>(file));
}

std::optional<LiveLock> LiveLock::take(const std::filesystem::path& path) noexcept {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    return LiveLock(reinterpret_cast<std::intptr_t>(file));
}

LiveLock::LiveLock(LiveLock&& other) noexcept : handle(other.handle) { other.handle = -1; }

LiveLock& LiveLock::operator=(LiveLock&& other) noexcept {
    if (this != &other) {
        if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
        handle = other.handle;
        other.handle = -1;
    }
    return *this;
}

LiveLock::~LiveLock() {
    if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

// The writer's handle shares reading but no writing, and deletes the file when it closes,
// which the system does for a process that ends in any way. A file that can be opened
// without sharing writing therefore has no living writer.
std::optional<LiveNote> LiveNote::write(const std::filesystem::path& path, std::string_view text) {
    if (text.size() > noteLimit) return std::nullopt;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    DWORD written = 0;
    if (!SetEndOfFile(file) ||
        !WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size()) {
        CloseHandle(file);
        return std::nullopt;
    }
    return LiveNote(path, reinterpret_cast<std::intptr_t>(file));
}

std::optional<std::string> LiveNote::read(const std::filesystem::path& path) {
    const HANDLE probe =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return std::nullopt;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION) return std::nullopt;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string text(noteLimit, '\0');
    DWORD count = 0;
    const BOOL done = ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &count, nullptr);
    CloseHandle(file);
    if (!done) return std::nullopt;
    text.resize(count);
    return text;
}

LiveNote::LiveNote(LiveNote&& other) noexcept
    : path(std::move(other.path)), handle(std::exchange(other.handle, -1)) {}

LiveNote::~LiveNote() {
    if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace ztl::platform
