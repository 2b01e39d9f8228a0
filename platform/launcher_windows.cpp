// The Windows implementation of the launcher's face: Local AppData, a named mutex, and a
// server child in a kill-on-close job that inherits exactly its two handshake handles.
#include <windows.h>
// windows.h first: the shell's headers need its types.
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/launcher.h"
#include "platform/platform.h"

namespace ztl::platform {
namespace {

constexpr DWORD answerLimit = 4096;

// Takes the code as an argument because the failing call may return it instead of setting the last
// error, or a later call may overwrite the last error before the throw.
std::system_error systemErrorWith(DWORD code, const std::string& message) {
    return std::system_error(static_cast<int>(code), std::system_category(), message);
}

// One handle, closed when the owner goes unless released.
class Owned {
public:
    Owned() = default;
    // Null is the empty state, so this suits calls that report failure with null, not those that
    // return INVALID_HANDLE_VALUE.
    explicit Owned(HANDLE value) : value(value) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        if (value) CloseHandle(value);
    }
    HANDLE get() const { return value; }
    HANDLE release() { return std::exchange(value, nullptr); }

private:
    HANDLE value = nullptr;
};

// The process-thread attribute list, deleted and freed when the owner goes.
class AttributeList {
public:
    explicit AttributeList(SIZE_T size) : storage(size) {}
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
    ~AttributeList() {
        // Only a list that was set up may be deleted. The storage is a member, so it is still
        // alive here and is freed after this body.
        if (initialised) DeleteProcThreadAttributeList(get());
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    }
    bool initialised = false;

private:
    std::vector<unsigned char> storage;
};

// Nulls the caller's own variable, which makes a second close do nothing. The destructor relies on
// this after kill or closeStartupPipe has already run.
void closeHandle(void*& handle) noexcept {
    if (handle) CloseHandle(handle);
    handle = nullptr;
}

}  // namespace

std::filesystem::path userConfigDirectory() {
    PWSTR folder = nullptr;
    const HRESULT result =
        SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder);
    if (FAILED(result)) {
        CoTaskMemFree(folder);
        // HRESULT_CODE keeps the low 16 bits, the Win32 code the system category understands:
        // 0x80070005 becomes 5, access denied.
        throw systemErrorWith(static_cast<DWORD>(HRESULT_CODE(result)),
                              "Cannot locate Local AppData");
    }
    const std::filesystem::path directory = std::filesystem::path(folder) / L"Zentally";
    CoTaskMemFree(folder);
    std::filesystem::create_directories(directory);
    return directory;
}

std::optional<InstanceLock> InstanceLock::acquire(const std::filesystem::path&) {
    // The mutex is never waited on or owned: the existence of its name is the lock, and the name
    // lasts as long as some handle to it is open.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Zentally.WinHelper");
    if (!mutex) throw systemError("Cannot create the Zentally helper mutex");
    // Creating a name that exists still succeeds and returns a handle, so only the last error
    // tells the two cases apart, and it must be read before another call changes it. The extra
    // handle is closed so that this process does not keep the name alive.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return std::nullopt;
    }
    return InstanceLock(mutex);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : mutex(std::exchange(other.mutex, nullptr)) {}

InstanceLock::~InstanceLock() {
    if (mutex) CloseHandle(mutex);
}

std::unique_ptr<ServerChild> ServerChild::launch(const std::filesystem::path& program,
                                                 const std::filesystem::path& configFile) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

    // The event is manual-reset and starts unsignalled, so once set it stays set, even if the
    // server begins waiting later.
    Owned shutdown(CreateEventW(&inheritable, TRUE, FALSE, nullptr));
    if (!shutdown.get()) throw systemError("Cannot create the server shutdown event");

    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
        throw systemError("Cannot create the server startup pipe");
    Owned startupRead(readEnd);
    Owned startupWrite(writeEnd);
    // CreatePipe made both ends inheritable, but the read end belongs to the launcher alone.
    if (!SetHandleInformation(startupRead.get(), HANDLE_FLAG_INHERIT, 0))
        throw systemError("Cannot configure the startup pipe");

    Owned job(CreateJobObjectW(nullptr, nullptr));
    if (!job.get()) throw systemError("Cannot create the server job");
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits))
        throw systemError("Cannot configure the server job");

    // The child inherits exactly the event and the pipe's write end, nothing else.
    SIZE_T size = 0;
    // This call is expected to fail: with no buffer it only reports the size the list needs, so
    // size is checked instead of the result.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    if (size == 0) throw systemError("Cannot size the child process attributes");
    AttributeList attributes(size);
    if (!InitializeProcThreadAttributeList(attributes.get(), 1, 0, &size))
        throw systemError("Cannot prepare the child process attributes");
    attributes.initialised = true;
    // The attribute list keeps a pointer to this array, not a copy, so the array must live until
    // the process has been created.
    HANDLE inherited[2] = {shutdown.get(), startupWrite.get()};
    if (!UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   inherited, sizeof inherited, nullptr, nullptr))
        throw systemError("Cannot configure inherited server handles");

    const std::filesystem::path config = std::filesystem::absolute(configFile);
    wchar_t values[64];
    // An inherited handle has the same value in the child, so its number can be passed as decimal
    // text. Two 64-bit numbers take at most 20 digits each, which with two spaces and the
    // terminator makes 43 of the 64 characters.
    std::swprintf(
        values, 64, L" %llu %llu",
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(shutdown.get())),
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(startupWrite.get())));
    // CreateProcessW may write into the command line, so it is built in a mutable string. The
    // quotes keep paths with spaces in one argument.
    std::wstring commandLine = L"\"" + program.wstring() + L"\" -c \"" + config.wstring() + L"\" " +
                               std::filesystem::path(win::helperHandles).wstring() + values;
    const std::wstring directory = config.parent_path().wstring();

    STARTUPINFOEXW startup{};
    // The size of the extended structure, together with EXTENDED_STARTUPINFO_PRESENT, is what
    // makes the system read the attribute list.
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = attributes.get();
    PROCESS_INFORMATION created{};
    // The child starts suspended so that it runs no code, and starts no process of its own, before
    // it is in the job. Inheritance must be TRUE for the handle list to apply; the list then
    // narrows it to the two handles.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr,
                        directory.c_str(), &startup.StartupInfo, &created))
        throw systemError("Cannot launch zentally.exe");
    Owned process(created.hProcess);
    Owned thread(created.hThread);

    if (!AssignProcessToJobObject(job.get(), process.get())) {
        // The code is saved before TerminateProcess can replace it. The child is not in the job
        // here, so closing the job would not end it and it is terminated directly.
        const DWORD code = GetLastError();
        TerminateProcess(process.get(), 1);
        throw systemErrorWith(code, "Cannot supervise zentally.exe");
    }
    // On failure the job, closed on the way out, ends the suspended child.
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1))
        throw systemError("Cannot start zentally.exe");

    // The launcher's copy of the write end goes, so that reading fails once the server ends.
    return std::unique_ptr<ServerChild>(new ServerChild(job.release(), process.release(),
                                                        shutdown.release(), startupRead.release()));
}

ServerChild::~ServerChild() {
    // The order of release: pipe, event, job (ending a server that still runs), process.
    closeStartupPipe();
    closeHandle(shutdown);
    closeHandle(job);
    if (process) {
        // A job that could not kill leaves the server running; it must not outlive us.
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 1);
        closeHandle(process);
    }
}

std::optional<std::string> ServerChild::readStartupAnswer() {
    if (!startup) return std::nullopt;
    DWORD waiting = 0;
    // Peek first: the single read then returns at once.
    if (!PeekNamedPipe(startup, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0)
        return std::nullopt;
    std::string data(answerLimit, '\0');
    DWORD count = 0;
    if (!ReadFile(startup, data.data(), answerLimit, &count, nullptr))
        throw systemError("Cannot read the server startup response");
    // Cuts the buffer to what was read: 20 bytes waiting give a string of 20, not 4096.
    data.resize(count);
    return data;
}

void ServerChild::closeStartupPipe() noexcept { closeHandle(startup); }

// The event handle stays open after signalling, so asking again is harmless.
void ServerChild::requestStop() noexcept {
    if (shutdown) SetEvent(shutdown);
}

// A timeout of 0 only looks at the state. The process handle is held until destruction, so the
// answer stays available after the server has ended.
bool ServerChild::ended() { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

bool ServerChild::waitForEnd(std::chrono::milliseconds limit) {
    // A negative limit becomes 0, a single check. Cast directly, -1 would become INFINITE and wait
    // without end.
    const auto milliseconds = limit.count() < 0 ? 0 : limit.count();
    return WaitForSingleObject(process, static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
}

// Does not wait for the processes to finish, so ended may still be false right after it. The job
// is null from then on, and the destructor skips it.
void ServerChild::kill() noexcept { closeHandle(job); }

unsigned long ServerChild::pid() const { return GetProcessId(process); }

}  // namespace ztl::platform
