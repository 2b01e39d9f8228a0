// The Linux implementation of the launcher's face: XDG folders, an flock lock, and a
// server child bound to the launcher by its parent-death signal.
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/launcher.h"
#include "platform/platform.h"

extern char** environ;

namespace ztl::platform {
namespace {

constexpr std::size_t answerLimit = 4096;
constexpr auto endPollInterval = std::chrono::milliseconds(10);

std::system_error systemErrorWith(int code, const std::string& message) {
    return std::system_error(code, std::system_category(), message);
}

// One descriptor, closed when the owner goes unless released.
class Owned {
public:
    Owned() = default;
    explicit Owned(int value) : value(value) {}
    Owned(Owned&& other) noexcept : value(std::exchange(other.value, -1)) {}
    Owned& operator=(Owned&& other) noexcept {
        std::swap(value, other.value);
        return *this;
    }
    ~Owned() {
        if (value >= 0) ::close(value);
    }
    int get() const { return value; }
    int release() { return std::exchange(value, -1); }
    void reset() {
        if (value >= 0) ::close(value);
        value = -1;
    }

private:
    int value = -1;
};

struct PipeEnds {
    Owned read;
    Owned write;
};

PipeEnds makePipe(const char* failure) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw systemError(failure);
    PipeEnds pipe;
    pipe.read = Owned(ends[0]);
    pipe.write = Owned(ends[1]);
    return pipe;
}

// What a child that failed before running the server tells the launcher.
struct ChildFailure {
    int stage;  // one of the stages below
    int error;  // errno
};
constexpr int stageSupervise = 1;
constexpr int stageLaunch = 2;

// Runs in the forked child, where only async-signal-safe calls are allowed: everything it
// needs is prepared before the fork.
[[noreturn]] void failInChild(int report, int stage) {
    const ChildFailure failure{stage, errno};
    [[maybe_unused]] ssize_t written = ::write(report, &failure, sizeof failure);
    ::_exit(127);
}

// Marks every descriptor from 3 up close-on-exec: the kernel's call where it exists, else
// one by one up to the process's limit.
void closeOthersOnExec(int limit) {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    for (int descriptor = 3; descriptor < limit; ++descriptor) {
        const int flags = ::fcntl(descriptor, F_GETFD);
        if (flags >= 0) ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
    }
}

[[noreturn]] void runChild(pid_t launcher, const std::vector<char*>& arguments,
                           const char* directory, int shutdownRead, int startupWrite, int report,
                           int descriptorLimit) {
    // The server must not outlive the launcher: its own group, so that a kill reaches
    // everything it starts, and killed the moment the launcher's thread ends. A launcher
    // that ended before the signal was set would never deliver it, hence the check.
    if (::setpgid(0, 0) != 0) failInChild(report, stageSupervise);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failInChild(report, stageSupervise);
    if (::getppid() != launcher) ::_exit(127);

    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGPIPE, &standard, nullptr);

    if (::chdir(directory) != 0) failInChild(report, stageLaunch);
    closeOthersOnExec(descriptorLimit);
    if (::fcntl(shutdownRead, F_SETFD, 0) != 0 || ::fcntl(startupWrite, F_SETFD, 0) != 0)
        failInChild(report, stageLaunch);
    ::execve(arguments[0], arguments.data(), environ);
    failInChild(report, stageLaunch);
}

int descriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 65536;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
}

}  // namespace

std::filesystem::path userConfigDirectory() {
    std::filesystem::path base;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (configHome != nullptr && std::filesystem::path(configHome).is_absolute())
        base = configHome;
    else if (home != nullptr && std::filesystem::path(home).is_absolute())
        base = std::filesystem::path(home) / ".config";
    else
        throw systemErrorWith(ENOENT, "Cannot locate the configuration directory");
    const std::filesystem::path directory = (base / "zentally").lexically_normal();
    std::filesystem::create_directories(directory);
    return directory;
}

std::optional<InstanceLock> InstanceLock::acquire(const std::filesystem::path& fallbackDirectory) {
    std::filesystem::path directory = fallbackDirectory;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && std::filesystem::path(runtime).is_absolute()) directory = runtime;
    const std::filesystem::path file = directory / "zentally-tray.lock";
    Owned descriptor(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (descriptor.get() < 0) throw systemError("Cannot create the Zentally helper mutex");
    int result;
    do {
        result = ::flock(descriptor.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno == EWOULDBLOCK) return std::nullopt;
        throw systemError("Cannot create the Zentally helper mutex");
    }
    return InstanceLock(descriptor.release());
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1)) {}

InstanceLock::~InstanceLock() {
    if (descriptor >= 0) ::close(descriptor);
}

std::unique_ptr<ServerChild> ServerChild::launch(const std::filesystem::path& program,
                                                 const std::filesystem::path& configFile) {
    PipeEnds shutdown = makePipe("Cannot create the server shutdown event");
    PipeEnds startup = makePipe("Cannot create the server startup pipe");
    PipeEnds report = makePipe("Cannot launch zentally");

    // Everything the child needs, made before the fork.
    const std::filesystem::path config = std::filesystem::absolute(configFile);
    const std::string directory = config.parent_path().string();
    std::vector<std::string> texts = {program.string(),
                                      "-c",
                                      config.string(),
                                      "--windows-helper-handles",
                                      std::to_string(shutdown.read.get()),
                                      std::to_string(startup.write.get())};
    std::vector<char*> arguments;
    for (std::string& text : texts) arguments.push_back(text.data());
    arguments.push_back(nullptr);
    const int limit = descriptorLimit();
    const pid_t launcher = ::getpid();

    const pid_t child = ::fork();
    if (child < 0) throw systemError("Cannot launch zentally");
    if (child == 0)
        runChild(launcher, arguments, directory.c_str(), shutdown.read.get(), startup.write.get(),
                 report.write.get(), limit);

    // The child's ends are the child's alone now; with the report pipe's write end gone,
    // its read end ends at the child's successful exec.
    shutdown.read.reset();
    startup.write.reset();
    report.write.reset();
    ChildFailure failure{};
    ssize_t received;
    do {
        received = ::read(report.read.get(), &failure, sizeof failure);
    } while (received < 0 && errno == EINTR);
    if (received != 0) {
        int status;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (received != static_cast<ssize_t>(sizeof failure))
            throw systemErrorWith(EIO, "Cannot launch zentally");
        throw systemErrorWith(failure.error, failure.stage == stageSupervise
                                                 ? "Cannot supervise zentally"
                                                 : "Cannot launch zentally");
    }
    return std::unique_ptr<ServerChild>(
        new ServerChild(child, shutdown.write.release(), startup.read.release()));
}

ServerChild::~ServerChild() {
    closeStartupPipe();
    requestStop();
    if (!ended()) {
        kill();
        int status;
        while (::waitpid(process, &status, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
    }
}

std::optional<std::string> ServerChild::readStartupAnswer() {
    if (startup < 0) return std::nullopt;
    pollfd watched{startup, POLLIN, 0};
    if (::poll(&watched, 1, 0) <= 0 || (watched.revents & POLLIN) == 0) return std::nullopt;
    // Peek first: a pipe whose writer has gone polls readable with nothing in it.
    int waiting = 0;
    if (::ioctl(startup, FIONREAD, &waiting) != 0 || waiting <= 0) return std::nullopt;
    std::string data(answerLimit, '\0');
    ssize_t count;
    do {
        count = ::read(startup, data.data(), data.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0) throw systemError("Cannot read the server startup response");
    data.resize(static_cast<std::size_t>(count));
    return data;
}

void ServerChild::closeStartupPipe() noexcept {
    if (startup >= 0) ::close(startup);
    startup = -1;
}

void ServerChild::requestStop() noexcept {
    if (shutdown >= 0) ::close(shutdown);
    shutdown = -1;
}

bool ServerChild::ended() {
    if (reaped) return true;
    int status;
    pid_t result;
    do {
        result = ::waitpid(process, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    // ECHILD: nobody is left to wait for.
    if (result == process || result < 0) reaped = true;
    return reaped;
}

bool ServerChild::waitForEnd(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ended()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(endPollInterval);
    }
    return true;
}

void ServerChild::kill() noexcept {
    // While the child is not reaped its pid, and so its group's id, cannot be reused.
    if (!reaped) ::kill(-process, SIGKILL);
}

}  // namespace ztl::platform
