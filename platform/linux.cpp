// The Linux implementation of the platform layer.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>

#include "platform/platform.h"

namespace ztl::platform {
namespace {

// The write end of the console shutdown pipe, for the signal handler. Set before the
// handler is installed and cleared after it is removed.
volatile std::sig_atomic_t consoleStop = -1;

void stopFromConsole(int) {
    const int saved = errno;
    const int descriptor = consoleStop;
    if (descriptor >= 0) {
        // The pipe is non-blocking: a second Ctrl+C finds it readable already.
        [[maybe_unused]] ssize_t written = ::write(descriptor, "x", 1);
    }
    errno = saved;
}

std::system_error systemErrorWith(int code, const std::string& message) {
    return std::system_error(code, std::system_category(), message);
}

// A handle value from the launcher as a descriptor, or -1 when no descriptor can hold it.
int descriptorOf(std::uint64_t handle) {
    return handle == 0 || handle > static_cast<std::uint64_t>(INT_MAX) ? -1
                                                                       : static_cast<int>(handle);
}

bool hasLayout(const std::filesystem::path& candidate) {
    std::error_code error;
    return std::filesystem::exists(candidate / "templates/layout.html", error);
}

}  // namespace

struct ShutdownSignal::State {
    int read = -1;
    int write = -1;  // console mode only: the end the signal handler writes to
    bool console = false;

    ~State() {
        if (console) {
            struct sigaction action {};
            action.sa_handler = SIG_DFL;
            sigemptyset(&action.sa_mask);
            sigaction(SIGINT, &action, nullptr);
            sigaction(SIGTERM, &action, nullptr);
            consoleStop = -1;
        }
        if (write >= 0) ::close(write);
        if (read >= 0) ::close(read);
    }
};

std::system_error systemError(const std::string& message) {
    return systemErrorWith(errno, message);
}

std::filesystem::path executablePath() {
    std::string buffer(32768, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) throw systemError("Cannot locate the executable");
    if (static_cast<std::size_t>(length) >= buffer.size())
        throw systemErrorWith(ENAMETOOLONG, "Cannot locate the executable");
    buffer.resize(static_cast<std::size_t>(length));
    return std::filesystem::path(buffer);
}

std::filesystem::path shareDirectory(const std::filesystem::path& executable) {
    const std::filesystem::path directory = executable.parent_path();
    for (const char* relative : {"share/zentally", "../share/zentally"}) {
        std::filesystem::path candidate = (directory / relative).lexically_normal();
        if (hasLayout(candidate)) return candidate;
    }
    return "/source";
}

std::error_code moveFile(const std::filesystem::path& from, const std::filesystem::path& to,
                         bool replace) noexcept {
    if (replace) {
        if (::rename(from.c_str(), to.c_str()) != 0) return {errno, std::system_category()};
        return {};
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return {errno, std::system_category()};
    // A file system without the no-replace rename: a hard link is just as exclusive.
    if (::link(from.c_str(), to.c_str()) != 0) return {errno, std::system_category()};
    ::unlink(from.c_str());
    return {};
}

std::error_code syncToDisk(const std::filesystem::path& path) noexcept {
    // A descriptor for reading is enough: the sync covers the file, not the descriptor.
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return {errno, std::system_category()};
    std::error_code result;
    if (::fsync(descriptor) != 0) result = {errno, std::system_category()};
    ::close(descriptor);
    return result;
}

std::error_code createPrivateFile(const std::filesystem::path& path) noexcept {
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return {errno, std::system_category()};
    // The mask can only take bits away from 0600, so nobody else could open it meanwhile;
    // the owner gets back what a mask such as 0277 took from him.
    std::error_code result;
    if (::fchmod(descriptor, 0600) != 0) result = {errno, std::system_category()};
    ::close(descriptor);
    return result;
}

std::error_code createPrivateFolder(const std::filesystem::path& path) noexcept {
    if (::mkdir(path.c_str(), 0700) != 0) return {errno, std::system_category()};
    if (::chmod(path.c_str(), 0700) != 0) return {errno, std::system_category()};
    return {};
}

std::string operatingSystem() {
    struct utsname names {};
    if (::uname(&names) != 0) return "Linux";
    return std::string("Linux ") + names.release;
}

std::string architecture() {
    struct utsname names {};
    if (::uname(&names) != 0) return "unknown";
    const std::string machine = names.machine;
    if (machine == "x86_64") return "x86_64";
    if (machine == "aarch64" || machine == "arm64") return "arm64";
    if (machine.size() == 4 && machine[0] == 'i' && machine[1] >= '3' && machine[1] <= '6' &&
        machine.substr(2) == "86")
        return "x86";
    return machine;
}

ShutdownSignal::ShutdownSignal(std::unique_ptr<State> state) : state(std::move(state)) {}
ShutdownSignal::ShutdownSignal(ShutdownSignal&&) noexcept = default;
ShutdownSignal& ShutdownSignal::operator=(ShutdownSignal&&) noexcept = default;
ShutdownSignal::~ShutdownSignal() = default;

ShutdownSignal ShutdownSignal::console() {
    auto state = std::make_unique<State>();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw systemError("Cannot create shutdown event");
    state->read = ends[0];
    state->write = ends[1];

    consoleStop = state->write;
    state->console = true;
    struct sigaction action {};
    action.sa_handler = stopFromConsole;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0)
        throw systemError("Cannot configure console shutdown");
    return ShutdownSignal(std::move(state));
}

ShutdownSignal ShutdownSignal::inherited(std::uint64_t handle) {
    const int descriptor = descriptorOf(handle);
    if (descriptor < 0) throw systemErrorWith(EBADF, "Cannot create shutdown event");
    if (::fcntl(descriptor, F_GETFD) == -1) throw systemError("Cannot create shutdown event");
    auto state = std::make_unique<State>();
    state->read = descriptor;
    return ShutdownSignal(std::move(state));
}

void ShutdownSignal::wait() const {
    pollfd watched{state->read, POLLIN, 0};
    // Readable, closed by the other side or broken: each of them means stop.
    while (::poll(&watched, 1, -1) < 0) {
        if (errno != EINTR) throw systemError("Cannot wait for the shutdown event");
    }
}

StartupPipe::StartupPipe(std::uint64_t handle) noexcept : handle(handle) {}

StartupPipe::~StartupPipe() {
    const int descriptor = descriptorOf(handle);
    if (descriptor >= 0) ::close(descriptor);
}

void StartupPipe::write(std::string_view message) noexcept {
    const int descriptor = descriptorOf(handle);
    if (descriptor < 0) return;
    // A launcher that has closed its end would raise SIGPIPE, which ends the process.
    // Block it in this thread for the write and swallow the one this write caused.
    sigset_t broken;
    sigset_t previous;
    sigset_t pending;
    sigemptyset(&broken);
    sigaddset(&broken, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &broken, &previous);
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    ssize_t written;
    do {
        written = ::write(descriptor, message.data(), message.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0 && errno == EPIPE && !alreadyPending) {
        const timespec none{};
        sigtimedwait(&broken, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

LiveLock LiveLock::create(const std::filesystem::path& path, const std::string& message) {
    // Made and locked under a name of its own, then linked under `path`: a process looking
    // for unlocked files never sees it between the two steps.
    const std::filesystem::path fresh = path.string() + ".new";
    const int descriptor = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) throw systemError(message);
    LiveLock lock(descriptor);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 || ::link(fresh.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(fresh.c_str());
        throw systemErrorWith(code, message);
    }
    ::unlink(fresh.c_str());
    return lock;
}

std::optional<LiveLock> LiveLock::take(const std::filesystem::path& path) noexcept {
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) return std::nullopt;
    LiveLock lock(descriptor);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) return std::nullopt;
    return lock;
}

LiveLock::LiveLock(LiveLock&& other) noexcept : handle(other.handle) { other.handle = -1; }

LiveLock& LiveLock::operator=(LiveLock&& other) noexcept {
    if (this != &other) {
        if (handle >= 0) ::close(static_cast<int>(handle));
        handle = other.handle;
        other.handle = -1;
    }
    return *this;
}

LiveLock::~LiveLock() {
    if (handle >= 0) ::close(static_cast<int>(handle));
}

}  // namespace ztl::platform

namespace ztl::platform {
namespace {

constexpr std::size_t noteLimit = 4096;

// One descriptor of a note being made or read, closed unless handed on.
struct NoteDescriptor {
    int value;
    ~NoteDescriptor() {
        if (value >= 0) ::close(value);
    }
};

bool writeWhole(int descriptor, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written =
            ::pwrite(descriptor, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::optional<LiveNote> LiveNote::write(const std::filesystem::path& path, std::string_view text) {
    // A writer that ends removes its file while it still holds the lock: the file opened
    // here may be that one, gone from its name, and is then tried once more.
    for (int attempt = 0; attempt < 3; ++attempt) {
        NoteDescriptor descriptor{
            ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600)};
        if (descriptor.value < 0) return std::nullopt;
        if (::flock(descriptor.value, LOCK_EX | LOCK_NB) != 0) return std::nullopt;
        struct stat opened {};
        struct stat named {};
        if (::fstat(descriptor.value, &opened) != 0) return std::nullopt;
        if (::lstat(path.c_str(), &named) != 0 || named.st_ino != opened.st_ino ||
            named.st_dev != opened.st_dev)
            continue;
        if (!S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) return std::nullopt;
        if (::fchmod(descriptor.value, 0600) != 0 || ::ftruncate(descriptor.value, 0) != 0 ||
            !writeWhole(descriptor.value, text)) {
            ::unlink(path.c_str());
            return std::nullopt;
        }
        return LiveNote(path, std::exchange(descriptor.value, -1));
    }
    return std::nullopt;
}

std::optional<std::string> LiveNote::read(const std::filesystem::path& path) {
    NoteDescriptor descriptor{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
    if (descriptor.value < 0) return std::nullopt;
    struct stat status {};
    if (::fstat(descriptor.value, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::nullopt;
    // A lock that can be had means nobody holds the note: its writer has ended.
    if (::flock(descriptor.value, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK)
        return std::nullopt;
    std::string text(noteLimit, '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::pread(descriptor.value, text.data() + done, text.size() - done,
                                      static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        done += static_cast<std::size_t>(count);
    }
    text.resize(done);
    return text;
}

LiveNote::LiveNote(LiveNote&& other) noexcept
    : path(std::move(other.path)), handle(std::exchange(other.handle, -1)) {}

LiveNote::~LiveNote() {
    if (handle < 0) return;
    // Removed while still held: nobody finds the name without a living writer.
    ::unlink(path.c_str());
    ::close(static_cast<int>(handle));
}

}  // namespace ztl::platform
